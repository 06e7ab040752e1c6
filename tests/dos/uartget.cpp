// Probe: prints each UART's divisor and line control register: "COMn DDDD LL" or "COMn absent".
#include "probe.h"

int main()
{
    for (unsigned short com = 0; com < 2; com++) {
        unsigned short base = peekw(BDA, static_cast<unsigned short>(com * 2));
        printf("COM%c ", '1' + com);
        if (base == 0) {
            printf("absent\r\n");
            continue;
        }
        unsigned char lcr = inb(static_cast<unsigned short>(base + 3));
        outb(static_cast<unsigned short>(base + 3), static_cast<unsigned char>(lcr | 0x80));
        unsigned divisor = inb(base) | static_cast<unsigned>(inb(static_cast<unsigned short>(base + 1)) << 8);
        outb(static_cast<unsigned short>(base + 3), lcr);
        put_hex(divisor, 4);
        printf(" ");
        put_hex(lcr, 2);
        printf("\r\n");
    }
    return 0;
}
