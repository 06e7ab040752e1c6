// A line in use by a login: a getty waiting on it, or someone logged in on it, as utmp records them.
//
// getty and login write utmp's entries for their line; nothing in the lock
// files, flock or the exclusive mode shows them. The file is read raw, to
// its end: the C library's utmp functions take locks with timer signals.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "linux_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <paths.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmp.h>

namespace unixos {
namespace {

// Entries read at a time; the file is read to its end.
constexpr size_t BATCH = 64;

bool alive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The line's name as utmp writes it: its path under /dev ("ttyS1", "pts/3").
bool line_name(const char *device, char *name, size_t size)
{
    if (device == nullptr || strncmp(device, "/dev/", 5) != 0)
        return false;
    size_t len = strlen(device + 5);
    if (len >= size)
        return false; // no utmp line is that long
    memcpy(name, device + 5, len + 1);
    return true;
}

} // namespace

bool has_login(const char *device, Holder *holder)
{
    char name[sizeof(utmp::ut_line) + 1];
    if (!line_name(device, name, sizeof name))
        return false; // not under /dev: no getty or login names it
    int fd = open(_PATH_UTMP, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Dead entries stay until reboot and new ones are appended: to the end,
    // whatever its size. A part entry at the end is one still being written.
    static struct utmp entries[BATCH];
    auto *bytes = reinterpret_cast<char *>(entries);
    size_t have = 0;
    bool found = false;
    for (;;) {
        ssize_t n = read(fd, bytes + have, sizeof entries - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            have += static_cast<size_t>(n);
        size_t whole = have / sizeof entries[0];
        for (size_t i = 0; i < whole && !found; i++) {
            const struct utmp &u = entries[i];
            bool session =
                u.ut_type == INIT_PROCESS || u.ut_type == LOGIN_PROCESS || u.ut_type == USER_PROCESS;
            found = session && strncmp(u.ut_line, name, sizeof u.ut_line) == 0 && alive(u.ut_pid);
            if (found) {
                holder->pid = u.ut_pid;
                if (u.ut_type == USER_PROCESS)
                    snprintf(holder->what, sizeof holder->what, "a login of %.*s",
                             static_cast<int>(sizeof u.ut_user), u.ut_user);
                else
                    snprintf(holder->what, sizeof holder->what, "a getty");
            }
        }
        if (found || n <= 0)
            break;
        have -= whole * sizeof entries[0];
        memmove(bytes, bytes + whole * sizeof entries[0], have);
    }
    close(fd);
    return found;
}

} // namespace unixos
