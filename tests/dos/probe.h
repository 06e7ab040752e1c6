// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* What the emulator probes share: far memory, port I/O, the BIOS data area, hex output. */
#ifndef PORTPRIME_PROBE_H
#define PORTPRIME_PROBE_H

#include "platform.h"

#define BDA 0x40                             /* BIOS data area segment */
#define COMMAND_TAIL ((unsigned char *)0x80) /* in the PSP: length, then the text */

unsigned peekb(unsigned seg, unsigned off);
unsigned peekw(unsigned seg, unsigned off);
void pokew(unsigned seg, unsigned off, unsigned v);
unsigned inb(unsigned port);
void outb(unsigned port, unsigned v);

/* Raises interrupt n with the registers in *r and leaves the answer there. */
static void bios(int n, union REGS *r)
{
    int86(n, r, r);
}

/* Writes v as the given number of upper-case hex digits. */
static void put_hex(unsigned v, int digits)
{
    while (digits-- > 0)
        printf("%c", "0123456789ABCDEF"[(v >> (4 * digits)) & 15]);
}

/* Text-mode screen size from the BIOS data area (rows: 0 before EGA, meaning 25). */
static unsigned screen_columns(void)
{
    return peekb(BDA, 0x4A);
}

static unsigned screen_rows(void)
{
    unsigned last = peekb(BDA, 0x84);
    return (last ? last : 24) + 1;
}

#endif
