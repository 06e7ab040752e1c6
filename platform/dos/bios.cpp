// bioscom, int86 and clrscr as the BIOS itself provides them.
#include "dos.h"
#include "x86.h"

int bioscom(int cmd, int abyte, int port)
{
    union REGS r;
    r.h.ah = static_cast<unsigned char>(cmd);
    r.h.al = static_cast<unsigned char>(abyte);
    r.x.dx = static_cast<unsigned short>(port);
    intcall<0x14>(&r);
    return r.x.ax;
}

int int86(int intno, union REGS *in, union REGS *out)
{
    if (out != in)
        *out = *in;
    // The number must be a constant at the int instruction: one case per service in use.
    switch (intno) {
    case 0x10: intcall<0x10>(out); break;
    case 0x14: intcall<0x14>(out); break;
    case 0x16: intcall<0x16>(out); break;
    case 0x21: intcall<0x21>(out); break;
    default: out->x.cflag = 1; break;
    }
    return out->x.ax;
}

void clrscr(void)
{
    // The BIOS data area knows the text window: columns at 4Ah, the last
    // row at 84h (0 before EGA, where the screen has 25 rows), page at 62h.
    unsigned char columns = peekb(0x40, 0x4A);
    unsigned char last_row = peekb(0x40, 0x84);
    unsigned char page = peekb(0x40, 0x62);
    union REGS r;

    r.x.ax = 0x0600; /* scroll up window, AL 0: blank it all */
    r.h.bh = 0x07;   /* normal attribute */
    r.x.cx = 0x0000; /* top left */
    r.h.dh = last_row ? last_row : 24;
    r.h.dl = static_cast<unsigned char>(columns - 1);
    intcall<0x10>(&r);

    r.h.ah = 0x02; /* set cursor position */
    r.h.bh = page;
    r.x.dx = 0x0000; /* row 0, column 0 */
    intcall<0x10>(&r);
}
