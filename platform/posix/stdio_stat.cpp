// What fds 0-2 are, asked once: start-up opens any that is closed, and the program never replaces them.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "posix_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixbios {
namespace {

struct stat stdio_stats[3];
bool stdio_known[3];
bool stdio_asked;

} // namespace

void open_stdio()
{
    // A closed fd 0-2 would be the next one open() hands out: a port could
    // land on fd 1 and receive the message. Each closed one is filled, lowest
    // first, so the open gives that very fd.
    for (int fd = 0; fd <= 2; fd++) {
        stdio_known[fd] = fstat(fd, &stdio_stats[fd]) == 0;
        if (!stdio_known[fd] && errno == EBADF && open("/dev/null", O_RDWR) == fd)
            stdio_known[fd] = fstat(fd, &stdio_stats[fd]) == 0;
    }
    stdio_asked = true;
}

bool stdio_stat(int fd, struct stat *st)
{
    if (fd < 0 || fd > 2 || !stdio_asked)
        return fstat(fd, st) == 0;
    *st = stdio_stats[fd];
    return stdio_known[fd];
}

bool stdio_isatty(int fd)
{
    // Only a character device other than the null device can be one: a
    // file, a pipe or /dev/null is ruled out without asking.
    struct stat st;
    return stdio_stat(fd, &st) && S_ISCHR(st.st_mode) && !unixos::is_null_device(st.st_rdev) &&
           isatty(fd) == 1;
}

} // namespace posixbios
