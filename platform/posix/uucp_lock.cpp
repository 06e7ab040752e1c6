// UUCP lock files: the pid one names, and whether a live one names the port.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "port_checks.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixbios {

int64_t lock_pid(const char *text, size_t len)
{
    // Past this, no pid: the value stops growing, so nothing overflows.
    constexpr int64_t TOO_LARGE = INT64_MAX / 10 - 10;
    size_t i = 0;
    while (i < len && text[i] == ' ')
        i++;
    size_t first = i;
    int64_t value = 0;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++)
        value = value < TOO_LARGE ? value * 10 + (text[i] - '0') : INT64_MAX;
    bool ended = i == len || text[i] == '\n' || text[i] == ' ';
    if (i > first && ended)
        return value;
    int32_t raw;
    if (len != sizeof raw)
        return 0; // neither form: names no process
    memcpy(&raw, text, sizeof raw);
    return raw > 0 ? raw : 0;
}

namespace {

enum class Claim { none, stale, held };

// What the UUCP lock dir/LCK..<name> says. It is read without following a
// link and only when it is a regular file: the lock directory is world
// writable, and opening a FIFO or a terminal there would act on it. A lock
// that exists but cannot be read is taken as held.
Claim uucp_claim(const char *dir, const char *name, int64_t *holder = nullptr)
{
    char path[PATH_MAX], text[128];
    snprintf(path, sizeof path, "%s/LCK..%s", dir, name);
    int pfd = unixos::open_path(path, true);
    // A name too long for a file is no lock: no locker can have made it.
    if (pfd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? Claim::none : Claim::held;
    struct stat st;
    int fd = -1;
    if (fstat(pfd, &st) == 0 && S_ISREG(st.st_mode))
        fd = unixos::reopen(pfd, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    close(pfd);
    if (fd < 0)
        return Claim::held;
    ssize_t n;
    do
        n = read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return Claim::held;

    // Only the head is read: a longer file is in the text form or neither.
    int64_t pid = lock_pid(text, static_cast<size_t>(n));
    if (holder != nullptr)
        *holder = pid;
    if (pid < 1 || pid > unixos::pid_max() || pid == getpid())
        return Claim::stale;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? Claim::held : Claim::stale;
}

} // namespace

bool uucp_held(const char *dir, const char *name)
{
    return uucp_claim(dir, name) == Claim::held;
}

namespace {

// The lock directories as the run first finds them, looked at once.
struct LockDirs {
    bool seen;
    size_t count;
    bool there[unixos::MAX_LOCK_DIRS];
    struct stat st[unixos::MAX_LOCK_DIRS];
} dirs;

const LockDirs &lock_dirs()
{
    if (!dirs.seen) {
        for (dirs.count = 0; dirs.count < unixos::MAX_LOCK_DIRS && unixos::LOCK_DIRS[dirs.count] != nullptr;
             dirs.count++) {
            size_t i = dirs.count;
            dirs.there[i] = stat(unixos::LOCK_DIRS[i], &dirs.st[i]) == 0 && S_ISDIR(dirs.st[i].st_mode);
        }
        dirs.seen = true;
    }
    return dirs;
}

} // namespace

const char *first_lock_dir()
{
    for (size_t i = 0; i < lock_dirs().count; i++)
        if (lock_dirs().there[i])
            return unixos::LOCK_DIRS[i];
    return nullptr;
}

bool uucp_locked(const char *path, const char *device, const struct stat &line, unixos::Holder *holder,
                 LockNames *names)
{
    const LockDirs &seen = lock_dirs();
    lock_names(path, device, line.st_rdev, "/dev", names);
    for (size_t d = 0; d < seen.count; d++) {
        // One is often a link to another (Linux's /var/lock): each folder is looked in once.
        bool again = false;
        for (size_t e = 0; e < d; e++)
            again = again || (seen.there[e] && seen.there[d] && seen.st[e].st_dev == seen.st[d].st_dev &&
                              seen.st[e].st_ino == seen.st[d].st_ino);
        if (again)
            continue;
        for (size_t i = 0; i < names->count; i++)
            if (uucp_claim(unixos::LOCK_DIRS[d], names->name[i], &holder->pid) == Claim::held) {
                snprintf(holder->what, sizeof holder->what, "%s/LCK..%s", unixos::LOCK_DIRS[d],
                         names->name[i]);
                return true;
            }
    }
    return false;
}

} // namespace posixbios
