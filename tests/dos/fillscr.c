// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: fills the text page with 'X' in a non-normal colour and puts the cursor mid-screen. */
#include "probe.h"

int main()
{
    unsigned cells = screen_columns() * screen_rows();
    unsigned i;
    union REGS r;

    for (i = 0; i < cells; i++)
        pokew(0xB800, i * 2, 0x1E58); /* 'X', yellow on blue */
    r.h.ah = 0x02; /* set cursor position */
    r.h.bh = (unsigned char)peekb(BDA, 0x62);
    r.x.dx = 0x0C28; /* row 12, column 40 */
    bios(0x10, &r);
    return 0;
}
