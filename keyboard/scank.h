// Keystroke readers over the BIOS keyboard service (INT 16h, function 00h).
#ifndef PORTPRIME_SCANK_H
#define PORTPRIME_SCANK_H

#include "platform.h"

// Waits for one keystroke; stores its scan code through scan and its
// character code through ch, whatever they are.
void scankey(char *scan, char *ch)
{
    union REGS reg;

    initregs(&reg);
    reg.h.ah = 0x00; /* read keystroke */
    int86(0x16, &reg, &reg);
    *ch = (char)reg.h.al;
    *scan = (char)reg.h.ah;
}

// Waits for one keystroke. An ordinary key leaves its character in *ch and
// gives 0; a special key (character code 0) leaves its scan code in *ch and
// gives that scan code.
char speckey(char *ch)
{
    union REGS reg;
    char scancode;

    initregs(&reg);
    reg.h.ah = 0x00; /* read keystroke */
    int86(0x16, &reg, &reg);
    *ch = (char)reg.h.al;
    scancode = (char)reg.h.ah;
    if (*ch != 0)
        return 0;
    *ch = (char)reg.h.ah;
    return scancode;
}

#endif
