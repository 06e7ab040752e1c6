// Internals of the Windows platform layer, which plays the PC BIOS's part over Win32.
//
// How it works
//   Port table   port n is the port in its variable, $PORTPRIME_COM<n+1>
//                (bios::PORT_VARIABLES), by default COM<n+1>; a variable set to the
//                empty string is an absent port. Only COM port names are taken, COMn (with blanks, dots and
//                one colon after it, as Windows allows: com_name.cpp) or \\.\COMn, opened as
//                \\.\COMn so that COM10 and up work: any other name could reach a
//                file or another device, and is an absent port.
//   serial       the common front's primitives (platform/common/backend.h); the
//                front opens each port once a run and holds it to the end
//                (Windows gives a COM port to one program at a time: one that
//                another holds fails with access denied, and is left alone). The
//                device must answer GetCommState, which a file or a dangling port
//                does not. Command 0 sets a DCB from the whole parameter byte
//                (binary, no flow control, DTR and RTS on); command 1 writes one
//                byte with COMMTIMEOUTS bounding the send to about a second, then
//                waits, within the same second, for the driver's queue to empty.
//                At exit a byte still queued on a stuck line is purged, so closing
//                never waits.
//   net          the front's TCP primitives (remote ports) over Winsock, each
//                bounded by select; the hosts file is the system's own
//                (%SystemRoot%\System32\drivers\etc\hosts).
//   clrscr       the console API: the screen buffer filled with blanks in its
//                current attribute and the cursor home, through CONOUT$ when stdout
//                is redirected; without a console, nothing.
//   printf       the C library formats; the text goes to the stdout handle as it
//                is, within 0.2 s (printf.cpp): a stdout that takes nothing
//                cannot hold up the priming. A program that reads keys writes
//                every line whole, however long stdout takes.
//   keyboard     for the front's INT 16h: key events from the console input,
//                with processed input off so that Ctrl-C is a key, looked at in
//                batches and taken out as their keys are handed over. Windows
//                hands over the PC scan code and the Shift, Ctrl and Alt state, so
//                the BIOS tables of platform/common apply. No console input: carry set.
//   start-up     no error dialogs.
//
// Failures are plain answers, as backend.h says; clrscr cannot fail.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_WINDOWS_LAYER_H
#define PORTPRIME_WINDOWS_LAYER_H

#include "bios.h"
#include "com_name.h"

#include <windows.h>

namespace winbios {

// Writes len bytes of s to the handle by the screen's deadline (printf.cpp),
// through a writer thread of the handle's own; true if all of them went.
// Once interactive is set, and to a file, the write is whole, however long it takes.
bool bounded_write(DWORD std_handle, const char *s, DWORD len);

// Whether the program has read the keyboard: it is there for the user, not
// priming, and what it writes must all arrive.
extern bool interactive;

// Whether what printf last wrote to stdout left a line open: a line for
// stderr then starts on a line of its own where both are the console.
extern bool stdout_mid_line;

// The system's text for an error (GetLastError's, or Winsock's), on one line.
const char *error_text(DWORD error);

// The BIOS line-parameter byte onto a DCB: every byte the 8250 takes gives
// one SetCommState takes.
void line_dcb(unsigned char param, DCB *dcb);

} // namespace winbios

#endif
