// Internals of the DOS platform layer: real mode, every service through a BIOS or DOS interrupt.
//
// How it works
//   start-up   _start at 100h clears ESP's high half and the direction flag,
//              zeroes .bss, calls main and hands its result to DOS (INT 21h 4Ch).
//   bioscom    INT 14h: AH command, AL byte, DX port; returns AX, the BIOS status.
//   int86      INT 10h, 14h, 16h and 21h, the ones in use; any other number
//              returns with the carry set and the registers as they were.
//   clrscr     INT 10h: scrolls the active page's whole window blank with the
//              normal attribute and puts the cursor top-left, in whatever text
//              mode is set (a mode set would change 40 columns, 50 rows, mono).
//   printf     INT 21h 40h on handle 1, so a redirection gets exactly the text.
//              Formats %%, %c and %s, all a program here needs, and so stays small.
//              Returns the bytes written, or -1 if DOS refused the write.
#ifndef PORTPRIME_DOS_H
#define PORTPRIME_DOS_H

typedef __SIZE_TYPE__ size_t;

extern "C" {
void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
}

// Ends the program with the given exit status.
[[noreturn]] void dos_exit(int status);

#endif
