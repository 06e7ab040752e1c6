// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: sets another text mode before a test: "40" for 40x25 colour, "50" for 80x50 (VGA 8x8 font). */
#include "probe.h"

int main()
{
    int fifty = COMMAND_TAIL[0] >= 3 && COMMAND_TAIL[2] == '5';
    union REGS r;

    r.x.ax = fifty ? 0x0003 : 0x0001; /* set video mode: 80x25 or 40x25 colour text */
    bios(0x10, &r);
    if (fifty) {
        r.x.ax = 0x1112; /* load 8x8 font: 50 rows */
        r.h.bl = 0x00;
        bios(0x10, &r);
    }
    return 0;
}
