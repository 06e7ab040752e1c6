// What a device is, by its number: a serial line, the user's own terminal, the kernel's console.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "linux_layer.h"
#include "posix_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace unixos {

namespace {

// sysfs and procfs files hold at most a page: a buffer this size is never cut short.
constexpr size_t PAGE_TEXT = 4097;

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

// The same device: by number, and for a pty in the same devpts instance, where
// a container's pty of the same number is another line.
bool same_device(const struct stat &a, const struct stat &b, bool pty)
{
    return a.st_rdev == b.st_rdev && (!pty || a.st_dev == b.st_dev);
}

// A tty with hardware behind it: sysfs files it under class tty with a
// device link (ttyS, ttyUSB, ttyACM, ...). Virtual consoles, /dev/tty,
// /dev/console and the pty multiplexer are ttys with no device behind them.
// The class sysfs files a character device under ("mem", "misc", "tty"), or
// "" where it files it under none.
void device_class(dev_t dev, char (&cls)[NAME_MAX + 1])
{
    char path[64], link[PATH_MAX];
    snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(dev), minor(dev));
    ssize_t n = readlink(path, link, sizeof link - 1);
    link[n > 0 ? n : 0] = '\0';
    const char *last = strrchr(link, '/');
    last = last != nullptr ? last + 1 : link;
    size_t len = strnlen(last, NAME_MAX); // a path's last part: a name, NAME_MAX at most
    memcpy(cls, last, len);
    cls[len] = '\0';
}

bool is_serial_device(dev_t dev)
{
    char cls[NAME_MAX + 1], path[64];
    device_class(dev, cls);
    if (strcmp(cls, "tty") != 0)
        return false;
    snprintf(path, sizeof path, "/sys/dev/char/%u:%u/device", major(dev), minor(dev));
    struct stat st;
    return stat(path, &st) == 0;
}

// The class folder's <name>/<attr>, or false for a name that is not one.
// Kernel tty names are short: one that does not fit here names no tty.
// Joined by hand: the formatter's own frame would take the walk a page deeper.
using TtyPath = char[256];
bool class_tty_path(const char *dir, const char *name, const char *attr, TtyPath &path)
{
    size_t d = strlen(dir), n = strlen(name), a = strlen(attr);
    if (strchr(name, '/') != nullptr || strcmp(name, "..") == 0 || d + 1 + n + 1 + a + 1 > sizeof path)
        return false;
    memcpy(path, dir, d);
    path[d] = '/';
    memcpy(path + d + 1, name, n);
    path[d + 1 + n] = '/';
    memcpy(path + d + 1 + n + 1, attr, a + 1);
    return true;
}

bool console_device(const char *dir, const char *name, int depth, dev_t dev);

// Whether <dir>/<name>/dev is dev.
bool names_device(const char *dir, const char *name, dev_t dev)
{
    TtyPath path;
    char text[32]; // "major:minor", at most 13 characters
    unsigned maj = 0, min = 0;
    return class_tty_path(dir, name, "dev", path) && read_small_file(path, text, sizeof text) &&
           parse_device(text, &maj, &min) && makedev(maj, min) == dev;
}

// Whether one of the ttys <dir>/<name>/active lists is dev. The page-sized
// list is read only here, for the two names that have one, so that the
// common walk stays shallow on the stack.
bool lists_device(const char *dir, const char *name, int depth, dev_t dev)
{
    TtyPath path;
    char text[PAGE_TEXT];
    if (!class_tty_path(dir, name, "active", path) || !read_small_file(path, text, sizeof text))
        return false;
    for (char *save = nullptr, *tok = strtok_r(text, " \n", &save); tok;
         tok = strtok_r(nullptr, " \n", &save))
        if (console_device(dir, tok, depth + 1, dev))
            return true;
    return false;
}

// Whether <dir>/<name> is dev or, for the two that stand for others
// (console, and tty0 for the virtual console in front), has dev among the
// ones it names as active.
bool console_device(const char *dir, const char *name, int depth, dev_t dev)
{
    if (depth > 0 && names_device(dir, name, dev))
        return true;
    bool stands_for_others = strcmp(name, "console") == 0 || strcmp(name, "tty0") == 0;
    return stands_for_others && depth < 2 && lists_device(dir, name, depth, dev);
}

// The controlling terminal's device number, from /proc/self/stat's tty_nr
// field; false where there is none.
bool controlling_terminal(dev_t *dev)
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
    *dev = makedev(maj, min);
    return tty_nr != 0;
}

} // namespace

bool is_pty_slave(dev_t dev)
{
    return major(dev) >= 136 && major(dev) <= 143;
}

bool is_kernel_console(const char *class_dir, dev_t dev)
{
    return console_device(class_dir, "console", 0, dev);
}

bool is_line_device(dev_t dev)
{
    return is_pty_slave(dev) || is_serial_device(dev);
}

bool has_modem_lines(dev_t dev)
{
    return !is_pty_slave(dev);
}

void describe_device(const struct stat &st, char *text, size_t size)
{
    if (!S_ISCHR(st.st_mode)) {
        const char *kind = S_ISREG(st.st_mode)    ? "a regular file"
                           : S_ISDIR(st.st_mode)  ? "a directory"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                           : S_ISBLK(st.st_mode)  ? "a block device"
                                                  : "no device";
        snprintf(text, size, "%s", kind);
        return;
    }
    // The class sysfs files it under says what it is.
    char cls[NAME_MAX + 1];
    device_class(st.st_rdev, cls);
    if (strcmp(cls, "tty") == 0)
        snprintf(text, size, "a terminal with no hardware behind it (%u:%u)", major(st.st_rdev),
                 minor(st.st_rdev));
    else if (*cls != '\0')
        snprintf(text, size, "character device %u:%u (%s)", major(st.st_rdev), minor(st.st_rdev), cls);
    else
        snprintf(text, size, "character device %u:%u", major(st.st_rdev), minor(st.st_rdev));
}

bool is_users_terminal(const struct stat &line)
{
    bool pty = is_pty_slave(line.st_rdev);
    for (int fd = 0; fd <= 2; fd++) {
        struct stat st;
        if (posixbios::stdio_stat(fd, &st) && S_ISCHR(st.st_mode) && same_device(st, line, pty) && isatty(fd))
            return true;
    }
    // A pty's number is the same in every devpts instance: which one is the
    // controlling terminal only the kernel can tell, once the line is open.
    dev_t ctty;
    return !pty && controlling_terminal(&ctty) && ctty == line.st_rdev;
}

// On many machines the first serial port is the kernel's console; in a
// container, /dev/console is a pty bound over it.
bool is_console(const struct stat &line)
{
    struct stat console;
    if (stat("/dev/console", &console) == 0 && S_ISCHR(console.st_mode) &&
        same_device(console, line, is_pty_slave(line.st_rdev)))
        return true;
    // No pty is a console the kernel writes to: its list is read for the rest.
    return line.st_rdev == makedev(5, 1) /* /dev/console itself */ ||
           (!is_pty_slave(line.st_rdev) && is_kernel_console("/sys/class/tty", line.st_rdev));
}

} // namespace unixos
