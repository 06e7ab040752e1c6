// The UUCP locks a port must be free of before it is opened for anything, and the lock of our own once it is.
//
// Each takes the device as a path descriptor's fstat (unix_os.h), or the
// descriptor itself, so that what is checked is what port_open then opens.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_PORT_CHECKS_H
#define PORTPRIME_PORT_CHECKS_H

#include "unix_os.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace posixbios {

// The pid a UUCP lock file's content names, or 0 when it names none. The
// ASCII (HDB) form: a pid with optional leading spaces or zeros, ended by the
// end of the file, a newline, or a space and any text (the locker's name and
// user). Else the old binary form, a native int of exactly 4 bytes. Values
// too large for any pid come back as INT64_MAX.
int64_t lock_pid(const char *text, size_t len);

// The names lockers give a lock on a device: the last part of the path
// given and of the device it leads to; each of those paths under dev_dir with
// '/' written as '_' (minicom's "pts_3", "serial_by-id_usb-..."); and the
// same for each link in dev_dir's LINE_LINK_DIRS that leads to the device
// rdev. No name twice.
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

// A live UUCP lock, LCK..<name> in one of the LOCK_DIRS, under any name
// lock_names gives for the path given and the device it leads to (nullptr
// where its path is not known), of device number line.st_rdev; the lock's
// path and pid in *holder.
// The names looked under go to *names, for the run's own locks to be taken by.
bool uucp_locked(const char *path, const char *device, const struct stat &line, unixos::Holder *holder,
                 LockNames *names);

// The first of the LOCK_DIRS that is a directory, as the run first found it; nullptr for none.
const char *first_lock_dir();

// Whether dir/LCK..name names a live process (or cannot be read).
bool uucp_held(const char *dir, const char *name);

// The longest lock path taken: a lock directory, "/LCK..", a file name.
constexpr int LOCK_PATH_MAX = 384;

// How taking the locks went: the lock of another's that refused the line,
// and how many of the names could not be taken.
struct LockOutcome {
    char refused[LOCK_PATH_MAX];
    int skipped;
};

// Before anything claims a line (flock, exclusive mode, the locks): the
// signals that end the program wait from here, and the faults and SIGALRM
// let go of whatever is held before they end it. end_hold, once the line is
// refused with nothing held, lets the waiting signals through.
void begin_hold();
void end_hold();

// The line fd held as ours, from claim_line (false when too many are) to
// release_line: exclusive mode, once set_exclusive has set it, and the UUCP
// locks lock_line takes under every one of names, each let go on every way
// out, the signals that end the program included, and exclusive mode only
// where this run set it. lock_line is false, with none of its locks left,
// when a live lock of another's is under one of the names (out->refused).
bool claim_line(int fd);
bool set_exclusive(int fd);
bool lock_line(int fd, const LockNames &names, LockOutcome *out);
void release_line(int fd);

} // namespace posixbios

#endif
