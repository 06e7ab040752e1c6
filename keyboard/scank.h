// Keystroke readers over the BIOS keyboard service (INT 16h, function 00h).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_SCANK_H
#define PORTPRIME_SCANK_H

#include "platform.h"

/* The keystroke readers are the header's promise to programs built on the
   platform; none of this project's own programs calls them (the key viewers
   read the BIOS through int86), so tests/scank_test.cpp is their caller and
   keeps them honest. Every program carries them: in C++ they are inline, so
   that one that never calls them links none of the keyboard service; in C
   (the DOS build) the linker leaves out what nothing calls. */
#ifdef __cplusplus
#define SCANK_READER inline
#else
#define SCANK_READER
#endif

// Waits for one keystroke; stores its scan code through scan and its
// character code through ch, whatever they are.
SCANK_READER void scankey(char *scan, char *ch)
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
SCANK_READER char speckey(char *ch)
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
