// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: puts the keystrokes named on its command line (hex words, scan code then character
   code, e.g. 1E61) into the BIOS keyboard buffer, as if typed. */
#include "probe.h"

int main()
{
    unsigned length = COMMAND_TAIL[0];
    unsigned word = 0, digits = 0, i, v;
    unsigned char c;
    union REGS r;

    for (i = 1; i <= length + 1; i++) {
        c = i <= length ? COMMAND_TAIL[i] : ' ';
        v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
        if (v < 16) {
            word = word << 4 | v;
            digits++;
            continue;
        }
        if (digits > 0) {
            r.h.ah = 0x05; /* store keystroke in buffer */
            r.x.cx = word;
            bios(0x16, &r);
        }
        word = digits = 0;
    }
    return 0;
}
