// INT 16h function 00h for the native layers: the register set around one keystroke from the OS's keyboard.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "platform.h"

int int86(int intno, const union REGS *in, union REGS *out)
{
    bool served = intno == 0x16 && in->h.ah == 0x00; // only "read keystroke"; in may be out
    if (out != in)
        *out = *in;
    out->x.cflag = 0; // entered clear, as every platform enters a service
    if (!served)
        return out->x.ax; // as a BIOS that lacks the function: back at once, nothing changed
    bios::Key key{0, 0};
    bool ok = backend::read_keystroke(&key); // no keyboard: say so rather than wait for ever
    out->h.al = key.ch;
    out->h.ah = key.scan;
    out->x.cflag = ok ? 0 : 1;
    return out->x.ax;
}
