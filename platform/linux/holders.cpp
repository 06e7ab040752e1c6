// Who has a line, for the verbose line: a process with it open, the owner of a flock on it, a process's name.
//
// Only asked once a port is refused and the lines are wanted: each walks
// procfs, which a machine with many processes makes long.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "linux_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace unixos {
namespace {

bool all_digits(const char *s)
{
    if (*s == '\0')
        return false;
    for (; *s != '\0'; s++)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// Whether process pid has a descriptor open on the device node line.
bool has_open(const char *pid, const struct stat &line)
{
    char dir[sizeof(dirent::d_name) + 16];
    snprintf(dir, sizeof dir, "/proc/%s/fd", pid);
    // A pty's number is the same in every devpts instance.
    bool pty = is_pty_slave(line.st_rdev);
    DIR *fds = opendir(dir);
    if (fds == nullptr)
        return false; // gone, or not ours to look at
    bool found = false;
    for (struct dirent *e; !found && (e = readdir(fds)) != nullptr;) {
        if (!all_digits(e->d_name))
            continue;
        struct stat st;
        found = fstatat(dirfd(fds), e->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == line.st_rdev && (!pty || st.st_dev == line.st_dev);
    }
    closedir(fds);
    return found;
}

} // namespace

void process_name(int64_t pid, char *name, size_t size)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%lld/comm", static_cast<long long>(pid));
    if (size == 0)
        return;
    if (!read_small_file(path, name, size)) {
        name[0] = '\0';
        return;
    }
    name[strcspn(name, "\n")] = '\0';
}

int64_t opened_by(const struct stat &line)
{
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    int64_t self = getpid(), pid = 0;
    for (struct dirent *e; pid == 0 && (e = readdir(proc)) != nullptr;)
        if (all_digits(e->d_name) && strtoll(e->d_name, nullptr, 10) != self && has_open(e->d_name, line))
            pid = strtoll(e->d_name, nullptr, 10);
    closedir(proc);
    return pid;
}

int64_t flocked_by(const struct stat &node)
{
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF": the pid, then the
    // inode's device in hex and its number. A waiter's row has "->" second.
    static char text[65536];
    if (!read_small_file("/proc/locks", text, sizeof text))
        return 0;
    for (char *save = nullptr, *row = strtok_r(text, "\n", &save); row;
         row = strtok_r(nullptr, "\n", &save)) {
        char *fields[6], *at = nullptr;
        int n = 0;
        for (char *f = strtok_r(row, " ", &at); f && n < 6; f = strtok_r(nullptr, " ", &at))
            fields[n++] = f;
        if (n < 6 || strcmp(fields[1], "FLOCK") != 0)
            continue;
        char *end;
        long long pid = strtoll(fields[4], &end, 10);
        unsigned long maj = strtoul(fields[5], &end, 16);
        if (*end != ':')
            continue;
        unsigned long min = strtoul(end + 1, &end, 16);
        if (*end != ':')
            continue;
        unsigned long long ino = strtoull(end + 1, &end, 10);
        if (makedev(static_cast<unsigned>(maj), static_cast<unsigned>(min)) == node.st_dev &&
            ino == node.st_ino && pid != getpid())
            return pid;
    }
    return 0;
}

} // namespace unixos
