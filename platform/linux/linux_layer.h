// Internals of the Linux platform layer, which plays the PC BIOS's part over POSIX.
//
// How it works
//   Port table   port n is the device in its variable, $PORTPRIME_COM<n+1>
//                (bios::PORT_VARIABLES), by default the n-th UART, /dev/ttyS<n>.
//                A variable set to the empty string, and any other port number, is
//                an absent port. Any path to a terminal device works, symlinks included.
//   serial       the common front's primitives (platform/common/backend.h). The
//                front opens each port once a run and holds it until exit, when
//                queued bytes of a stuck line are thrown away rather than waited
//                for. Before the port is opened for anything, its device number
//                must name a serial line (a tty with hardware behind it in sysfs)
//                or a pty slave, not the user's own terminal nor the kernel's
//                console, and no live UUCP lock nor login may name it
//                (port_checks.h); everything is decided on an O_PATH descriptor, which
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
//   start-up     before main: fds 0-2 opened onto /dev/null if closed, SIGPIPE,
//                SIGHUP, SIGTTOU and SIGXFSZ ignored, stdout unbuffered.
//
// What each call returns on failure
//   port_path      nullptr for an absent port.
//   port_open      -1, with nothing written or changed on the device.
//   line_termios   false for a parameter byte it cannot express (none today).
//   the primitives as backend.h says.
#ifndef PORTPRIME_LINUX_LAYER_H
#define PORTPRIME_LINUX_LAYER_H

#include "backend.h"
#include "bios.h"

#include <termios.h>

namespace linuxbios {

// The device behind a port number, or nullptr when the port is absent.
const char *port_path(int port);

// Opens a port for priming, or gives -1 having touched nothing, and why in
// story. The fd holds an exclusive flock until port_close.
int port_open(const char *path, backend::PortStory *story);

// Closes a port without waiting on a stuck line.
void port_close(int fd);

// Where c_cflag holds the input speed (the kernel's IBSHIFT): CIBAUD is
// CBAUD moved up.
constexpr unsigned INPUT_SPEED_SHIFT = 16;
static_assert(CIBAUD == static_cast<tcflag_t>(CBAUD) << INPUT_SPEED_SHIFT,
              "CIBAUD as the kernel lays it out");

// Turns the BIOS line-parameter byte into raw termios settings on t.
bool line_termios(unsigned char param, struct termios *t);

} // namespace linuxbios

#endif
