// What Linux gives the POSIX level: its device names, its files and the calls of its own (O_PATH, /proc/self/fd, TIOCGEXCL, CIBAUD).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "linux_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace unixos {

void default_device(int port, char *path, size_t size)
{
    snprintf(path, size, PORTPRIME_UART_DEVICE "%d", port); // the prefix: platform/linux/CMakeLists.txt
}

bool is_null_device(dev_t rdev)
{
    return rdev == makedev(1, 3);
}

// libtinfo where ncurses is built with it apart, else ncurses itself.
const char *const TERMINFO_LIBRARIES[] = {"libtinfo.so.6", "libncursesw.so.6", "libncurses.so.6", nullptr};

const int MORE_ENDING_SIGNALS[] = {SIGSTKFLT, SIGPOLL, SIGPWR, 0};

const char *const LOCK_DIRS[] = {"/run/lock", "/var/lock", nullptr};

bool realtime_signals(int *first, int *last)
{
    *first = SIGRTMIN; // glibc's, past the two it keeps for threads
    *last = SIGRTMAX;
    return true;
}

// udev's lasting names for serial lines.
const char *const LINE_LINK_DIRS[] = {"serial/by-id", "serial/by-path", nullptr};

bool read_small_file(const char *path, char *buf, size_t size)
{
    // A short read is the end: sysfs and procfs hand over a file in one read.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    size_t len = 0;
    for (;;) {
        ssize_t n = read(fd, buf + len, size - 1 - len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        len += static_cast<size_t>(n);
        if (n == 0 || len == size - 1 || static_cast<size_t>(n) < size - 1 - (len - static_cast<size_t>(n)))
            break;
    }
    close(fd);
    buf[len] = '\0';
    return true;
}

int64_t pid_max()
{
    char text[32];
    int64_t max = 0;
    if (read_small_file("/proc/sys/kernel/pid_max", text, sizeof text))
        max = strtoll(text, nullptr, 10);
    return max > 0 ? max : 4194304; // the kernel's own limit
}

namespace {

// procfs's name for one of our descriptors, which opens or reads as the file it is open on.
struct SelfFd {
    char path[32];
    explicit SelfFd(int fd) { snprintf(path, sizeof path, "/proc/self/fd/%d", fd); }
};

} // namespace

int open_path(const char *path, bool nofollow)
{
    return open(path, O_PATH | O_CLOEXEC | (nofollow ? O_NOFOLLOW : 0));
}

int reopen(int fd, int flags)
{
    return open(SelfFd(fd).path, flags);
}

bool fd_path(int fd, char *path, size_t size)
{
    ssize_t n = readlink(SelfFd(fd).path, path, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1)
        return false;
    path[n] = '\0';
    return true;
}

bool exclusive_elsewhere(int fd)
{
    int excl = 0;
    return ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0;
}

void os_line_termios(speed_t speed, struct termios *t)
{
    t->c_iflag &= ~static_cast<tcflag_t>(IUCLC | IMAXBEL);
    t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // The kernel takes the input speed from CIBAUD, which the C library's
    // cfsetispeed leaves alone: a line set to split speeds would keep them.
    t->c_cflag = (t->c_cflag & ~static_cast<tcflag_t>(CIBAUD)) | static_cast<tcflag_t>(speed)
                                                                     << INPUT_SPEED_SHIFT;
}

void quick_ack(int fd)
{
    int one = 1; // cleared by the kernel again after a while: asked for at each read
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

} // namespace unixos

namespace backend {

const char *program_name()
{
    return program_invocation_short_name;
}

} // namespace backend
