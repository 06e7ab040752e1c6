// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: sets every present UART to divisor 1 and line control 1Fh, so a later check sees who changed it. */
#include "probe.h"

int main()
{
    unsigned com, base;

    for (com = 0; com < 4; com++) { /* the BIOS data area's COM1..COM4 */
        base = peekw(BDA, com * 2);
        if (base == 0)
            continue;
        outb(base + 3, 0x80); /* divisor latch access */
        outb(base, 0x01);
        outb(base + 1, 0x00);
        outb(base + 3, 0x1F); /* 8 bits, even parity, 2 stop bits */
    }
    return 0;
}
