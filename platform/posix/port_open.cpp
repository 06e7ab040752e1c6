// Opens a serial port only when priming it can harm nobody; closes it without hanging.
#include "posix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <libgen.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace posixbios {
namespace {

// Reads a small text file whole; false if it cannot be read.
bool read_small_file(const char *path, char *buf, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ssize_t n;
    do
        n = read(fd, buf, size - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    buf[n] = '\0';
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

// The device number of /sys/class/tty/<name>, following a virtual console's
// "active" link (tty0 is whichever console is in front).
bool console_device(const char *name, int depth, dev_t dev)
{
    char path[128], text[128];
    unsigned maj = 0, min = 0;

    snprintf(path, sizeof path, "/sys/class/tty/%s/dev", name);
    if (read_small_file(path, text, sizeof text) && parse_device(text, &maj, &min) && makedev(maj, min) == dev)
        return true;
    snprintf(path, sizeof path, "/sys/class/tty/%s/active", name);
    if (depth > 0 || !read_small_file(path, text, sizeof text))
        return false;
    for (char *save = nullptr, *tok = strtok_r(text, " \n", &save); tok;
         tok = strtok_r(nullptr, " \n", &save))
        if (console_device(tok, depth + 1, dev))
            return true;
    return false;
}

// On many machines the first serial port is the kernel's console.
bool is_console(dev_t dev)
{
    if (dev == makedev(5, 1)) // /dev/console
        return true;
    return console_device("console", 0, dev);
}

// The controlling terminal, from /proc/self/stat's tty_nr field.
bool is_controlling_terminal(dev_t dev)
{
    if (dev == makedev(5, 0)) // /dev/tty
        return true;
    char text[1024];
    if (!read_small_file("/proc/self/stat", text, sizeof text))
        return false;
    // The command name may hold spaces and parentheses: skip past the last ')'.
    const char *p = strrchr(text, ')');
    if (p == nullptr)
        return false;
    // After the name: state, ppid, pgrp, session, then tty_nr.
    char *field = const_cast<char *>(p + 1);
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

// Neither the user's terminal nor the console changes while the program
// runs: ask once per device, not on every call.
bool is_forbidden(dev_t dev)
{
    static dev_t checked;
    static bool known, forbidden;
    if (!known || checked != dev) {
        forbidden = is_users_terminal(dev) || is_console(dev);
        checked = dev;
        known = true;
    }
    return forbidden;
}

// A UUCP lock file that names a live process: another program owns the line.
bool uucp_locked_by(const char *dir, const char *device)
{
    char path[512], text[64];
    snprintf(path, sizeof path, "%s/LCK..%s", dir, device);
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    long pid;
    if (n == 4) { // the old binary form: a native int
        int raw;
        memcpy(&raw, text, sizeof raw);
        pid = raw;
    } else {
        text[n] = '\0';
        pid = strtol(text, nullptr, 10);
    }
    if (pid <= 0 || pid == getpid())
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool uucp_locked(const char *path)
{
    // /var/lock is usually a link to /run/lock: look in it only if it is not.
    static int dir_count;
    static const char *const dirs[] = {"/run/lock", "/var/lock"};
    if (dir_count == 0) {
        struct stat run, var;
        bool same = stat(dirs[0], &run) == 0 && stat(dirs[1], &var) == 0 && run.st_dev == var.st_dev &&
                    run.st_ino == var.st_ino;
        dir_count = same ? 1 : 2;
    }

    // Lock files are named after the device: the path's own last part and,
    // for a symlink such as /dev/serial/by-id/..., the device's.
    char copy[PATH_MAX], resolved[PATH_MAX];
    const char *names[2];
    int count = 0;
    snprintf(copy, sizeof copy, "%s", path);
    names[count++] = basename(copy);
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved) != nullptr &&
        strcmp(basename(resolved), names[0]) != 0)
        names[count++] = basename(resolved);

    for (int d = 0; d < dir_count; d++)
        for (int i = 0; i < count; i++)
            if (uucp_locked_by(dirs[d], names[i]))
                return true;
    return false;
}

} // namespace

int port_open(const char *path)
{
    struct stat before, after;
    struct termios t;

    // Only a character device gets opened: opening a FIFO would release
    // another process's blocked writer, opening a file could create it.
    if (stat(path, &before) != 0 || !S_ISCHR(before.st_mode))
        return -1;
    if (is_forbidden(before.st_rdev))
        return -1;
    if (uucp_locked(path))
        return -1;

    int fd;
    do
        fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;

    // The path may have changed since the stat: check what was really opened.
    bool ok = fstat(fd, &after) == 0 && S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev &&
              tcgetattr(fd, &t) == 0;
    int excl = 0;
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
    // close() would wait up to the driver's closing time for queued bytes;
    // throw them away only when there are some, so a reader still gets them.
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        tcflush(fd, TCOFLUSH);
    close(fd);
}

} // namespace posixbios
