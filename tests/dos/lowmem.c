// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* Probe: runs a program in a block of a given size, or as on DOS 1.x, and says how it ended.

     LOWMEM <paragraphs, hex> <D|1> [E|Z] <PROGRAM>

   The paragraphs are the free memory the program is loaded into (0: all
   there is), with a guard block right above it; 1 runs it with INT 21h
   answering as DOS 1.x does, with no function 40h or 4Ch. E and Z start it
   through a loader of this probe's own rather than DOS's EXEC: E with the
   stack at its block's end (as DOS 3 does, where DOSBox gives FFFEh), Z at
   0, the top of a whole segment, with nothing pushed; a " BLOCK <paragraphs>"
   then tells the block it had. Then writes
   "LOAD <error>" if DOS refused to load it, or "EXIT <code> <how>", and
   "GUARD <words changed>" for the first 64 KiB above the block, the loader's
   own start-up frame aside: it puts a .COM's first stack at FFFEh in its
   segment, which can lie past a small block, and writes three words there. */
#include "probe.h"

int dos_free(unsigned seg);
int exec(char *name, unsigned *params);
int exec_own(char *name, unsigned *params, int top);
extern unsigned loaded_block;
unsigned dos_hook(int mode);
void far_fill(unsigned seg, unsigned words, unsigned value);
unsigned far_count(unsigned seg, unsigned words, unsigned value);

#define PATTERN 0xA5A5

static unsigned params[11]; /* environment (0: a copy of ours), command tail, two FCBs: far pointers; then what 4B01h gives back, the first SS:SP and CS:IP */
static unsigned char tail[2] = {0, 0x0D};

/* AH=48h: a block of paragraphs; its segment, or 0 with *largest set to what there is. */
static unsigned allocate(unsigned paragraphs, unsigned *largest)
{
    union REGS r;

    initregs(&r);
    r.h.ah = 0x48;
    r.x.bx = paragraphs;
    bios(0x21, &r);
    if (r.x.cflag) {
        *largest = r.x.bx;
        return 0;
    }
    return r.x.ax;
}

static unsigned hex_at(unsigned char **p)
{
    unsigned v = 0;

    while (**p == ' ')
        (*p)++;
    for (;; (*p)++) {
        if (**p >= '0' && **p <= '9')
            v = v << 4 | (**p - '0');
        else if (**p >= 'A' && **p <= 'F')
            v = v << 4 | (**p - 'A' + 10);
        else
            return v;
    }
}

int main()
{
    unsigned char *p = COMMAND_TAIL + 1, *name;
    unsigned paragraphs, largest = 0, region = 0, guard = 0, words = 0, error, psp, top, i;
    int dos1, own = -1;
    union REGS r;

    COMMAND_TAIL[1 + COMMAND_TAIL[0]] = 0;
    paragraphs = hex_at(&p);
    while (*p == ' ')
        p++;
    dos1 = *p++ == '1';
    while (*p == ' ')
        p++;
    if ((*p == 'E' || *p == 'Z') && p[1] == ' ') {
        own = *p == 'Z';
        p += 2;
    }
    name = p;

    /* Keep the one segment this .COM runs in (its stack is at its top), give back the rest. */
    initregs(&r);
    r.h.ah = 0x4A;
    r.x.bx = 0x1000;
    bios(0x21, &r);
    if (paragraphs != 0) {
        /* The region first, so that it lies below the guard; then the guard is all the rest. */
        allocate(0xFFFF, &largest);
        region = allocate(paragraphs, &largest);
        allocate(0xFFFF, &largest);
        guard = allocate(largest, &largest);
        if (region == 0 || guard == 0) {
            printf("NO MEMORY\r\n");
            return 1;
        }
        words = largest < 0x1000 ? largest * 8 : 0x8000;
        far_fill(guard, words, PATTERN);
        dos_free(region);
    }

    params[1] = (unsigned)tail;
    initregs(&r);
    r.h.ah = 0x51; /* the PSP's segment, which is ours */
    bios(0x21, &r);
    params[2] = params[4] = params[6] = r.x.bx;
    params[3] = 0x5C;
    params[5] = 0x6C;

    dos_hook(dos1 ? 2 : 1);
    error = own < 0 ? exec((char *)name, params) : exec_own((char *)name, params, own);
    psp = dos_hook(0); /* the program's, from its own calls */
    if (error) {
        printf("LOAD ");
        put_hex(error, 4);
    } else {
        initregs(&r);
        r.h.ah = 0x4D; /* the child's return code and how it ended */
        bios(0x21, &r);
        printf("EXIT ");
        put_hex(r.h.al, 2);
        printf(" ");
        put_hex(r.h.ah, 2);
    }
    if (guard) {
        top = psp + 0x0FFF; /* the paragraph of FFF0h..FFFFh in the program's segment */
        if (psp != 0 && top >= guard && top < guard + words / 8)
            for (i = 0xFFFA; i != 0; i += 2)
                pokew(psp, i, PATTERN);
        printf(" GUARD ");
        put_hex(far_count(guard, words, PATTERN), 4);
        dos_free(guard);
    }
    if (own >= 0 && !error) {
        printf(" BLOCK ");
        put_hex(loaded_block, 4);
    }
    printf("\r\n");
    return 0;
}
