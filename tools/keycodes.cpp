// Shows the BIOS codes of each key pressed, one line per key, until Esc.
//
// Reads through INT 16h function 00h as scankey does, but looks at the carry
// flag too, so that it ends at once where there is no keyboard to read.
#include "platform.h"

#ifndef KEYCODES_NEWLINE
#define KEYCODES_NEWLINE "\n"
#endif

int main()
{
    union REGS reg;

    for (;;) {
        reg.h.ah = 0x00; /* read keystroke */
        int86(0x16, &reg, &reg);
        if (reg.x.cflag)
            return 0;
        printf("%02X %02X" KEYCODES_NEWLINE, reg.h.ah, reg.h.al);
        if (reg.h.ah == 0x01 && reg.h.al == 0x1B) /* Esc */
            return 0;
    }
}
