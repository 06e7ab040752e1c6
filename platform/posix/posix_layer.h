// Internals of the Unix platform layers, which play the PC BIOS's part over POSIX.
//
// Two levels, as in libserialport: this folder is what every Unix shares, built
// with the GNU extensions off; platform/<os>/ gives what only that system has,
// the calls and facts of unix_os.h (platform/linux/ for Linux).
//
// How it works
//   Port table   the front's rule (platform/common/port_table.h) over the two
//                answers given here: a variable's value, a path as it stands, and
//                port n's default device, the n-th built-in UART (default_device:
//                /dev/ttyS<n> on Linux). Any path to a terminal device works,
//                symlinks included.
//   serial       the common front's primitives (platform/common/backend.h). The
//                front opens each port once a run and holds it until exit, when
//                queued bytes of a stuck line are thrown away rather than waited
//                for. Before the port is opened for anything, its device number
//                must name a serial line (a tty with hardware behind it) or a pty
//                slave, not the user's own terminal nor the kernel's console, and
//                no live UUCP lock (port_checks.h) nor login may name it
//                (unix_os.h); everything is decided on a path descriptor, which
//                is then reopened, so the path cannot be swapped meanwhile. Once
//                open: a terminal, not in exclusive mode (TIOCEXCL), and the
//                flock taken.
//                Command 0 sets the line raw from the BIOS parameter byte and leaves
//                it so (HUPCL off, as a PC leaves its UART); command 1 sends one byte
//                and waits at most about a second for it to leave.
//   clrscr       writes terminfo's clear to the terminal the user sees, never to a
//                redirected stdout. The look-up and the write are bounded together
//                (screen_write.h): what cannot go out in time is dropped.
//   printf       the C library's formatting, written to stdout by the same bound.
//   keyboard     one keystroke from the terminal, read raw (raw_terminal.h) and
//                decoded to the codes a PC BIOS gives on a US keyboard
//                (keydecode.h), for the front's INT 16h.
//   start-up     before main: fds 0-2 opened onto /dev/null if closed, and what
//                each is asked once (stdio_stat); SIGPIPE, SIGHUP, SIGTTOU and
//                SIGXFSZ held back for the whole run, stdout unbuffered.
//
// What each call returns on failure
//   port_open      -1, with nothing written or changed on the device.
//   line_termios   false for a parameter byte it cannot express (none today).
//   the primitives as backend.h says.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_POSIX_LAYER_H
#define PORTPRIME_POSIX_LAYER_H

#include "backend.h"
#include "bios.h"

#include <sys/stat.h>
#include <termios.h>

namespace posixbios {

// What the open found of a line: its settings, and whether it has modem lines.
struct LineFound {
    struct termios settings;
    bool modem_lines;
};

// Opens a port for priming, or gives -1 having touched nothing, and why in
// story; what it found of the line in *found. The fd holds an exclusive
// flock until port_close.
int port_open(const char *path, backend::PortStory *story, LineFound *found);

// Closes a port without waiting on a stuck line; drained: its queue was seen
// empty since the last byte written, so there is nothing to throw away.
void port_close(int fd, bool drained);

// Opens each of fds 0-2 that is closed onto /dev/null and asks what each is.
void open_stdio();

// Whether what printf last wrote to stdout left a line open (no newline at
// its end): a line for stderr then starts on a line of its own where the two
// are one file (a terminal, the journal's stream).
extern bool stdout_mid_line;

// fstat(fd) for fds 0-2 as open_stdio found them (a regular file's size is not
// kept up to date); fstat itself for any other fd.
bool stdio_stat(int fd, struct stat *st);

// isatty(fd), asked of the system only where stdio_stat leaves it open.
bool stdio_isatty(int fd);

// Turns the BIOS line-parameter byte into raw termios settings on t.
bool line_termios(unsigned char param, struct termios *t);

} // namespace posixbios

#endif
