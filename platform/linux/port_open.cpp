// Opens a serial port only when priming it can harm nobody; closes it without hanging.
#include "linux_layer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace linuxbios {
namespace {

// sysfs and procfs files hold at most a page: a buffer this size is never cut short.
constexpr size_t PAGE_TEXT = 4097;

// Reads a small text file whole; false if it cannot be read. A short read
// is the end: sysfs and procfs hand over a file in one read.
bool read_small_file(const char *path, char *buf, size_t size)
{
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

// "major:minor" as sysfs writes it.
bool parse_device(const char *text, unsigned *maj, unsigned *min)
{
    char *end;
    errno = 0;
    unsigned long a = strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != ':')
        return false;
    const char *rest = end + 1;
    unsigned long b = strtoul(rest, &end, 10);
    if (errno != 0 || end == rest || a > 0xfff || b > 0xfffff)
        return false;
    *maj = static_cast<unsigned>(a);
    *min = static_cast<unsigned>(b);
    return true;
}

// Unix98 pty slaves have majors 136 to 143 of their own and no sysfs entry.
bool is_pty_slave(dev_t dev)
{
    return major(dev) >= 136 && major(dev) <= 143;
}

// A tty with hardware behind it: sysfs files it under class tty with a
// device link (ttyS, ttyUSB, ttyACM, ...). Virtual consoles, /dev/tty,
// /dev/console and the pty multiplexer are ttys with no device behind them.
bool is_serial_device(dev_t dev)
{
    char path[64], link[PATH_MAX];
    snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(dev), minor(dev));
    ssize_t n = readlink(path, link, sizeof link - 1);
    if (n <= 0)
        return false;
    link[n] = '\0';
    const char *cls = strrchr(link, '/');
    if (strcmp(cls != nullptr ? cls + 1 : link, "tty") != 0)
        return false;
    snprintf(path, sizeof path, "/sys/dev/char/%u:%u/device", major(dev), minor(dev));
    struct stat st;
    return stat(path, &st) == 0;
}

// Whether /sys/class/tty/<name> is dev or, for the two that stand for
// others (console, and tty0 for the virtual console in front), has dev
// among the ones it names as active.
bool console_device(const char *name, int depth, dev_t dev)
{
    char path[PATH_MAX], text[PAGE_TEXT];
    unsigned maj = 0, min = 0;

    if (strchr(name, '/') != nullptr || strcmp(name, "..") == 0)
        return false;
    bool stands_for_others = strcmp(name, "console") == 0 || strcmp(name, "tty0") == 0;
    snprintf(path, sizeof path, "/sys/class/tty/%s/dev", name);
    if (depth > 0 && read_small_file(path, text, sizeof text) && parse_device(text, &maj, &min) &&
        makedev(maj, min) == dev)
        return true;
    snprintf(path, sizeof path, "/sys/class/tty/%s/active", name);
    if (!stands_for_others || depth >= 2 || !read_small_file(path, text, sizeof text))
        return false;
    for (char *save = nullptr, *tok = strtok_r(text, " \n", &save); tok; tok = strtok_r(nullptr, " \n", &save))
        if (console_device(tok, depth + 1, dev))
            return true;
    return false;
}

// On many machines the first serial port is the kernel's console.
bool is_console(dev_t dev)
{
    return dev == makedev(5, 1) /* /dev/console itself */ || console_device("console", 0, dev);
}

// The controlling terminal, from /proc/self/stat's tty_nr field.
bool is_controlling_terminal(dev_t dev)
{
    char text[PAGE_TEXT];
    if (!read_small_file("/proc/self/stat", text, sizeof text))
        return false;
    // The command name may hold spaces and parentheses: skip past the last ')'.
    const char *field = strrchr(text, ')');
    if (field == nullptr)
        return false;
    field++; // the space before the state
    // After the name: state, ppid, pgrp, session, then tty_nr.
    for (int i = 0; i < 4; i++) {
        field = strchr(field + 1, ' ');
        if (field == nullptr)
            return false;
    }
    char *end;
    errno = 0;
    unsigned long tty_nr = strtoul(field + 1, &end, 10);
    if (errno != 0 || end == field + 1)
        return false;
    auto maj = static_cast<unsigned>((tty_nr >> 8) & 0xfff);
    auto min = static_cast<unsigned>((tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00));
    return tty_nr != 0 && makedev(maj, min) == dev;
}

// The terminal the user is typing at or reading from.
bool is_users_terminal(dev_t dev)
{
    for (int fd = 0; fd <= 2; fd++) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == dev && isatty(fd))
            return true;
    }
    return is_controlling_terminal(dev);
}

// The highest pid the kernel hands out; a lock naming a higher one is stale.
long pid_max()
{
    char text[32];
    long max = 0;
    if (read_small_file("/proc/sys/kernel/pid_max", text, sizeof text))
        max = strtol(text, nullptr, 10);
    return max > 0 ? max : 4194304; // the kernel's own limit
}

// The pid in an HDB (ASCII) lock: ten columns, the digits right-aligned,
// then a newline. Spaces around the digits and a missing newline are taken.
bool ascii_pid(const char *text, size_t n, long *pid)
{
    size_t i = 0;
    while (i < n && text[i] == ' ')
        i++;
    size_t digits = 0;
    long value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; i++, digits++)
        if (digits < 11)
            value = value * 10 + (text[i] - '0');
    while (i < n && text[i] == ' ')
        i++;
    if (i < n && text[i] == '\n')
        i++;
    if (digits == 0 || i != n)
        return false;
    *pid = digits < 11 ? value : LONG_MAX; // too long for any pid: stale
    return true;
}

enum class Claim { none, stale, held };

// What the UUCP lock dir/LCK..<name> says. It is read without following a
// link and only when it is a regular file: the lock directory is world
// writable, and opening a FIFO or a terminal there would act on it. A lock
// that exists but cannot be read is taken as held.
Claim uucp_claim(const char *dir, const char *name)
{
    char path[PATH_MAX], self[32], text[64];
    snprintf(path, sizeof path, "%s/LCK..%s", dir, name);
    int pfd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pfd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Claim::none : Claim::held;
    struct stat st;
    int fd = -1;
    if (fstat(pfd, &st) == 0 && S_ISREG(st.st_mode)) {
        snprintf(self, sizeof self, "/proc/self/fd/%d", pfd);
        fd = open(self, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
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

    long pid = 0;
    int raw;
    size_t len = static_cast<size_t>(n);
    if (!ascii_pid(text, len, &pid)) {
        if (len != sizeof raw)
            return Claim::stale; // neither form: names no process
        memcpy(&raw, text, sizeof raw); // the old binary form: a native int
        pid = raw;
    }
    if (pid < 1 || pid > pid_max() || pid == getpid())
        return Claim::stale;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? Claim::held : Claim::stale;
}

// Lock files are named after the device: the last part of the path given
// and of the device it resolves to (/dev/serial/by-id/... is a symlink).
bool uucp_locked(const char *path, int pfd)
{
    static const char *const dirs[] = {"/run/lock", "/var/lock"};
    struct stat run, var;
    // /var/lock is usually a link to /run/lock: look in it only if it is not.
    bool same = stat(dirs[0], &run) == 0 && stat(dirs[1], &var) == 0 && run.st_dev == var.st_dev &&
                run.st_ino == var.st_ino;

    char self[32], resolved[PATH_MAX];
    const char *names[2];
    int count = 0;
    const char *slash = strrchr(path, '/');
    names[count++] = slash != nullptr ? slash + 1 : path;
    snprintf(self, sizeof self, "/proc/self/fd/%d", pfd);
    ssize_t n = readlink(self, resolved, sizeof resolved - 1);
    if (n > 0) {
        resolved[n] = '\0';
        slash = strrchr(resolved, '/');
        const char *name = slash != nullptr ? slash + 1 : resolved;
        if (strcmp(name, names[0]) != 0)
            names[count++] = name;
    }
    for (int d = 0; d < (same ? 1 : 2); d++)
        for (int i = 0; i < count; i++)
            if (uucp_claim(dirs[d], names[i]) == Claim::held)
                return true;
    return false;
}

} // namespace

int port_open(const char *path)
{
    // An O_PATH descriptor opens nothing, and everything below is decided
    // on it: the path may change meanwhile, the file it named cannot.
    int pfd;
    do
        pfd = open(path, O_PATH | O_CLOEXEC);
    while (pfd < 0 && errno == EINTR);
    if (pfd < 0)
        return -1;
    struct stat st;
    bool ok = fstat(pfd, &st) == 0 && S_ISCHR(st.st_mode) && (is_pty_slave(st.st_rdev) || is_serial_device(st.st_rdev)) &&
              !is_users_terminal(st.st_rdev) && !is_console(st.st_rdev) && !uucp_locked(path, pfd);
    int fd = -1;
    if (ok) {
        char self[32];
        snprintf(self, sizeof self, "/proc/self/fd/%d", pfd);
        do
            fd = open(self, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    }
    close(pfd);
    if (fd < 0)
        return -1;

    struct stat opened;
    struct termios t;
    int excl = 0;
    ok = fstat(fd, &opened) == 0 && opened.st_rdev == st.st_rdev && opened.st_ino == st.st_ino &&
         tcgetattr(fd, &t) == 0;
    if (ok && ioctl(fd, TIOCGEXCL, &excl) == 0 && excl)
        ok = false; // another program asked for the line alone; root would bypass it
    if (ok && flock(fd, LOCK_EX | LOCK_NB) != 0)
        ok = false;
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

void port_close(int fd)
{
    // close() would wait up to the driver's closing time (30 s on a serial
    // port) for queued bytes; throw them away only when there are some, so
    // that a reader still gets them.
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        tcflush(fd, TCOFLUSH);
    close(fd);
}

} // namespace linuxbios
