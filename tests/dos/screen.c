// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: prints the text page row by row (characters, then "|" and the attributes' hex of
   the first cell that differs from 07h, or "|07"), then "CURSOR rr cc". */
#include "probe.h"

int main()
{
    unsigned columns = screen_columns(), rows = screen_rows();
    unsigned row, col, off, attr, odd;
    union REGS r;

    for (row = 0; row < rows; row++) {
        odd = 0x07;
        for (col = 0; col < columns; col++) {
            off = (row * columns + col) * 2;
            printf("%c", peekb(0xB800, off));
            attr = peekb(0xB800, off + 1);
            if (attr != 0x07 && odd == 0x07)
                odd = attr;
        }
        printf("|");
        put_hex(odd, 2);
        printf("\r\n");
    }
    r.h.ah = 0x03; /* read cursor position */
    r.h.bh = (unsigned char)peekb(BDA, 0x62);
    bios(0x10, &r);
    printf("CURSOR ");
    put_hex(r.h.dh, 2);
    printf(" ");
    put_hex(r.h.dl, 2);
    printf("\r\n");
    return 0;
}
