// The checks a port must pass before it is opened for anything: what the device is, and who else has it.
//
// Each takes the device as an O_PATH descriptor's fstat, or the descriptor
// itself, so that what is checked is what port_open then opens.
#ifndef PORTPRIME_PORT_CHECKS_H
#define PORTPRIME_PORT_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace linuxbios {

// Reads a small text file (sysfs, procfs) whole into buf, NUL-terminated;
// false if it cannot be read.
bool read_small_file(const char *path, char *buf, size_t size);

// A serial line by its device number: a tty with hardware behind it in
// sysfs, or a pty slave.
bool is_line_device(dev_t dev);

// The user's own terminal: on stdin, stdout or stderr, or the controlling
// terminal. A pty slave is compared by its devpts instance too, so that a
// container's pty of the same number is not taken for the user's.
bool is_users_terminal(const struct stat &line);

// The kernel's console, or the virtual console in front when that is it.
bool is_console(dev_t dev);

// The pid a UUCP lock file's content names, or 0 when it names none. The
// ASCII (HDB) form: a pid with optional leading spaces or zeros, ended by the
// end of the file, a newline, or a space and any text (the locker's name and
// user). Else the old binary form, a native int of exactly 4 bytes. Values
// too large for any pid come back as INT64_MAX.
int64_t lock_pid(const char *text, size_t len);

// A live UUCP lock, LCK..<name> in /run/lock or /var/lock, under the name of
// the path given or of the device pfd leads to.
bool uucp_locked(const char *path, int pfd);

// A getty waiting on the line, or a login on it: utmp's entries for the
// line that name a live process.
bool has_login(int pfd);

} // namespace linuxbios

#endif
