// The PC services the programs call on: BIOS serial, BIOS keyboard, the screen, printf.
//
// The program code (port/, keyboard/, tools/) is written against these
// declarations only. The build links exactly one implementation under them:
//
//   platform/dos/    real mode on a PC: each call raises the BIOS or DOS interrupt.
//   platform/linux/  Linux: termios serial ports, the terminal screen and keyboard,
//                    playing the BIOS's part over the POSIX level in platform/posix/
//                    (see platform/posix/posix_layer.h).
//   platform/windows/ Windows: the Win32 communications API and the console
//                    (see platform/windows/windows_layer.h).
//   tests/fake/      records the calls for the tests.
//
// Failure is reported the way the BIOS reports it, never by ending the program:
//   bioscom  returns the status word: AH line status, AL modem status;
//            AH bit 7 set means time-out or failure (absent port, refused port).
//   int86    copies *in to *out, raises the interrupt and leaves the registers it
//            hands back in *out; x.flags is the flags word and x.cflag the carry
//            flag. Every platform enters the service with the carry clear, and a
//            service that fails sets it (1 = failed), so one that reports nothing
//            by the carry comes back with 0. A service the machine lacks comes
//            back at once with every register as it went in, carry clear, as a
//            PC's BIOS answers a function it does not have: the native layers
//            play INT 16h function 00h alone, and answer any other call so.
//            Returns out->x.ax.
//   clrscr   cannot fail; where there is no screen it does nothing.
//   printf   returns the number of bytes written, or a negative value.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_PLATFORM_H
#define PORTPRIME_PLATFORM_H

// Register views as the BIOS reference draws them: x is the 16-bit view,
// h the 8-bit halves of AX..DX, low byte first as they lie in memory.
// platform/dos/regs.inc lays out the same set for the real-mode layer, word
// for word: a change here is a change there.
struct WORDREGS {
    unsigned short ax, bx, cx, dx, si, di, cflag, flags;
};

struct BYTEREGS {
    unsigned char al, ah, bl, bh, cl, ch, dl, dh;
};

union REGS {
    struct WORDREGS x;
    struct BYTEREGS h;
};

// INT 14h: cmd in AH (0 = initialise port, 1 = send character), the low
// eight bits of abyte in AL, port in DX (0 = COM1, and so on).
int bioscom(int cmd, int abyte, int port);

// Raises interrupt intno with the registers in *in; *out may be the same set.
int int86(int intno, const union REGS *in, union REGS *out);

// Sets every register of *reg to 0. Each call through int86 starts from it,
// so that a service, or a hook in front of it, that reads more than it
// documents sees zeros rather than whatever the stack held.
void initregs(union REGS *reg);

// Blanks the text screen and puts the cursor at its top-left corner.
void clrscr(void);

// Writes formatted text to standard output (handle 1).
#ifdef __cplusplus
extern "C"
#endif
    int
    printf(const char *format, ...);

#endif
