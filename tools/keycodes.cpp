// Shows the BIOS codes of each key pressed, one line per key, until Esc.
//
// Reads through INT 16h function 00h as scankey does, but looks at the carry
// flag too, so that it ends at once where there is no keyboard to read.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"

#if KEYCODES_CRLF
#define KEYCODES_NEWLINE "\r\n" /* DOS: printf does not translate line ends */
#else
#define KEYCODES_NEWLINE "\n"
#endif

int main()
{
    // Digits by hand: the DOS printf is kept to %c and %s.
    static const char hex[] = "0123456789ABCDEF";
    union REGS reg;

    for (;;) {
        initregs(&reg);
        reg.h.ah = 0x00; /* read keystroke */
        int86(0x16, &reg, &reg);
        if (reg.x.cflag)
            return 0;
        printf("%c%c %c%c" KEYCODES_NEWLINE, hex[reg.h.ah >> 4], hex[reg.h.ah & 15], hex[reg.h.al >> 4],
               hex[reg.h.al & 15]);
        if (reg.h.ah == 0x01 && reg.h.al == 0x1B) /* Esc */
            return 0;
    }
}
