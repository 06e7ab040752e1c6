// The checks a port must pass before it is opened for anything: what the device is, and who else has it.
//
// Each takes the device as an O_PATH descriptor's fstat, or the descriptor
// itself, so that what is checked is what port_open then opens.
#ifndef PORTPRIME_PORT_CHECKS_H
#define PORTPRIME_PORT_CHECKS_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace linuxbios {

// Reads a small text file (sysfs, procfs) whole into buf, NUL-terminated;
// false if it cannot be read.
bool read_small_file(const char *path, char *buf, size_t size);

// The path an open descriptor names, from /proc/self/fd; false if it has none.
bool fd_path(int fd, char *path, size_t size);

// A serial line by its device number: a tty with hardware behind it in
// sysfs, or a pty slave.
bool is_line_device(dev_t dev);

// The user's own terminal: on stdin, stdout or stderr, or, for a serial
// line, the controlling terminal. A pty slave is compared by its devpts
// instance too, so that a container's pty of the same number is not taken
// for the user's; whether it is the controlling terminal is asked of the
// kernel once it is open (TIOCGSID).
bool is_users_terminal(const struct stat &line);

// The kernel's console, the virtual console in front when that is it, or
// whatever /dev/console is (a container binds a pty over it).
bool is_console(const struct stat &line);

// The pid a UUCP lock file's content names, or 0 when it names none. The
// ASCII (HDB) form: a pid with optional leading spaces or zeros, ended by the
// end of the file, a newline, or a space and any text (the locker's name and
// user). Else the old binary form, a native int of exactly 4 bytes. Values
// too large for any pid come back as INT64_MAX.
int64_t lock_pid(const char *text, size_t len);

// The names lockers give a lock on a device: the last part of the path
// given and of the device it leads to; each of those paths under dev_dir with
// '/' written as '_' (minicom's "pts_3", "serial_by-id_usb-..."); and the
// same for each link in dev_dir/serial/by-id and by-path that leads to the
// device rdev. No name twice.
constexpr size_t MAX_LOCK_NAMES = 16;
struct LockNames {
    char name[MAX_LOCK_NAMES][256];
    size_t count;
};
void lock_names(const char *path, const char *device, dev_t rdev, const char *dev_dir, LockNames *out);

// The device's own lock name: its path under dev_dir with '/' written as
// '_' (ttyUSB0, pts_3), or the last part of a path outside it; false when it
// does not fit in size.
bool flat_lock_name(const char *device, const char *dev_dir, char *name, size_t size);

// The UUCP lock directories, in the order they are looked in.
constexpr const char *LOCK_DIRS[] = {"/run/lock", "/var/lock"};

// Who holds a port: a lock file or a login, and its process.
struct Holder {
    char what[PATH_MAX];
    int64_t pid;
};

// A live UUCP lock, LCK..<name> in /run/lock or /var/lock, under any name
// lock_names gives for the path given and the device it leads to (nullptr
// where its path is not known), of device number line.st_rdev; the lock's
// path and pid in *holder.
bool uucp_locked(const char *path, const char *device, const struct stat &line, Holder *holder);

// Whether dir/LCK..name names a live process (or cannot be read).
bool uucp_held(const char *dir, const char *name);

// The line fd, already in exclusive mode (TIOCEXCL), held as ours until
// release_line: the UUCP lock LCK..name taken, and both let go on every way
// out, the signals that end the program included. false, with no lock taken
// and exclusive mode left to the caller, when a live lock of another's is
// already there.
bool hold_line(int fd, const char *name);
void release_line(int fd);

// A getty waiting on the line at device (its path, nullptr where it is not
// known), or a login on it: utmp's entries for the line that name a live
// process; "getty" or "a login of <user>" and the pid in *holder.
bool has_login(const char *device, Holder *holder);

// For the verbose line, asked only once a port is refused (holders.cpp):
// a process other than this one with the device open, the owner of a flock
// on the device node, 0 when none is found; and a process's name ("" when
// it cannot be read).
int64_t opened_by(const struct stat &line);
int64_t flocked_by(const struct stat &node);
void process_name(int64_t pid, char *name, size_t size);

// What a device is, when it is no serial line: "a regular file", "a
// terminal with no hardware behind it (4:1)", "character device 1:3 (mem)".
void describe_device(const struct stat &st, char *text, size_t size);

} // namespace linuxbios

#endif
