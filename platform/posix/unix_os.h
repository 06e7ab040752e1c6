// What each Unix gives the POSIX level: its device names and numbers, the files it keeps its state in, and the calls POSIX leaves out.
//
// The POSIX level (this folder) is built with the GNU extensions off and
// calls only POSIX and the BSD terminal calls every Unix has (flock,
// TIOCEXCL, TIOCOUTQ, TIOCMGET). Everything here is one OS's own, given by
// its folder, platform/<os>/: a new Unix gives each of these and nothing else.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_UNIX_OS_H
#define PORTPRIME_UNIX_OS_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <termios.h>

namespace unixos {

// --- Names and numbers

// The device of the n-th built-in UART, the port's default (Linux: /dev/ttyS<n>).
void default_device(int port, char *path, size_t size);

// Whether a character device's number is the null device's, which takes
// every write at once.
bool is_null_device(dev_t rdev);

// The terminal library's names to load, in the order tried; nullptr ends them.
extern const char *const TERMINFO_LIBRARIES[];

// The signals beyond POSIX's whose default action ends a process; 0 ends them.
extern const int MORE_ENDING_SIGNALS[];

// The real-time signals, which end a process too, as [*first, *last]; false
// where the system has none (macOS).
bool realtime_signals(int *first, int *last);

// The UUCP lock directories, in the order they are looked in, nullptr
// ending them, MAX_LOCK_DIRS at most (Linux: /run/lock, and /var/lock, often
// a link to it; FreeBSD: /var/spool/lock).
constexpr size_t MAX_LOCK_DIRS = 4;
extern const char *const LOCK_DIRS[];

// Folders under /dev of links to serial lines by a lasting name (by-id), whose
// names lockers also take; nullptr ends them.
extern const char *const LINE_LINK_DIRS[];

// The highest pid the system hands out: a lock naming a higher one is stale.
int64_t pid_max();

// --- Calls POSIX leaves out

// A descriptor that names a file without opening it (no device is woken),
// following no link at the end of the path when nofollow; -1 with errno.
int open_path(const char *path, bool nofollow);

// Opens afresh the file an open descriptor names (a path descriptor's, or a
// terminal's for a file description of our own); -1 with errno.
int reopen(int fd, int flags);

// The path an open descriptor names; false if it has none.
bool fd_path(int fd, char *path, size_t size);

// Whether another program has put the open line in exclusive mode; false
// where the system cannot tell (then the reopen fails with EBUSY instead).
bool exclusive_elsewhere(int fd);

// What the system's termios has beyond POSIX, set raw for the line: no
// hardware flow control, no upper-case mapping nor bell on a full queue,
// and the input speed where the system keeps it apart.
void os_line_termios(speed_t speed, struct termios *t);

// --- What a device is, and who has it

// A serial line by its device number: a tty with hardware behind it, or a
// pty slave.
bool is_line_device(dev_t dev);

// Whether a serial line of that number has modem lines (a pty has none).
bool has_modem_lines(dev_t dev);

// The user's own terminal: on stdin, stdout or stderr, or, for a serial
// line, the controlling terminal. A pty slave is compared by its devpts
// instance too, so that a container's pty of the same number is not taken
// for the user's; whether it is the controlling terminal is asked of the
// kernel once it is open (tcgetsid).
bool is_users_terminal(const struct stat &line);

// The kernel's console, the virtual console in front when that is it, or
// whatever /dev/console is (a container binds a pty over it).
bool is_console(const struct stat &line);

// Who holds a port: a lock file or a login, and its process.
struct Holder {
    char what[PATH_MAX];
    int64_t pid;
};

// A getty waiting on the line at device (its path, nullptr where it is not
// known), or a login on it: the login records for the line that name a live
// process; "getty" or "a login of <user>" and the pid in *holder.
bool has_login(const char *device, Holder *holder);

// For the verbose line, asked only once a port is refused: a process other
// than this one with the device open, the owner of a flock on the device
// node, 0 when none is found; and a process's name ("" when it cannot be read).
int64_t opened_by(const struct stat &line);
int64_t flocked_by(const struct stat &node);
void process_name(int64_t pid, char *name, size_t size);

// What a device is, when it is no serial line: "a regular file", "a
// terminal with no hardware behind it (4:1)", "character device 1:3 (mem)".
void describe_device(const struct stat &st, char *text, size_t size);

// --- Remote ports

// Asks the kernel to acknowledge what the socket receives at once, where it
// can: a server that holds its next answer until the last is acknowledged
// (Nagle's rule) then waits for no delayed acknowledgement. Nothing where the
// system has no such switch.
void quick_ack(int fd);

} // namespace unixos

#endif
