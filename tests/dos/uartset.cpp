// Probe: sets every present UART to divisor 1 and line control 1Fh, so a later check sees who changed it.
#include "probe.h"

int main()
{
    for (unsigned short com = 0; com < 2; com++) {
        unsigned short base = peekw(BDA, static_cast<unsigned short>(com * 2));
        if (base == 0)
            continue;
        outb(static_cast<unsigned short>(base + 3), 0x80); // divisor latch access
        outb(base, 0x01);
        outb(static_cast<unsigned short>(base + 1), 0x00);
        outb(static_cast<unsigned short>(base + 3), 0x1F); // 8 bits, even parity, 2 stop bits
    }
    return 0;
}
