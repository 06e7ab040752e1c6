// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: prints each UART's divisor and line control register: "COMn DDDD LL" or "COMn absent". */
#include "probe.h"

int main()
{
    unsigned com, base, lcr, divisor;

    for (com = 0; com < 4; com++) { /* the BIOS data area's COM1..COM4 */
        base = peekw(BDA, com * 2);
        printf("COM%c ", '1' + com);
        if (base == 0) {
            printf("absent\r\n");
            continue;
        }
        lcr = inb(base + 3);
        outb(base + 3, lcr | 0x80); /* divisor latch access */
        divisor = inb(base) | inb(base + 1) << 8;
        outb(base + 3, lcr);
        put_hex(divisor, 4);
        printf(" ");
        put_hex(lcr, 2);
        printf("\r\n");
    }
    return 0;
}
