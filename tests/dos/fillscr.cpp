// Probe: fills the text page with 'X' in a non-normal colour and puts the cursor mid-screen.
#include "probe.h"

int main()
{
    unsigned short cells = static_cast<unsigned short>(screen_columns() * screen_rows());
    for (unsigned short i = 0; i < cells; i++)
        pokew(0xB800, static_cast<unsigned short>(i * 2), 0x1E58); // 'X', yellow on blue
    union REGS r;
    r.h.ah = 0x02; /* set cursor position */
    r.h.bh = peekb(BDA, 0x62);
    r.x.dx = 0x0C28; /* row 12, column 40 */
    intcall<0x10>(&r);
    return 0;
}
