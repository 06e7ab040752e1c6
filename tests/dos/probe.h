// What the emulator probes share: hex output through the DOS printf, the BIOS data area.
#ifndef PORTPRIME_PROBE_H
#define PORTPRIME_PROBE_H

#include "dos.h"
#include "x86.h"

constexpr unsigned short BDA = 0x40; // BIOS data area segment

// Writes v as the given number of upper-case hex digits.
inline void put_hex(unsigned v, int digits)
{
    while (digits-- > 0)
        printf("%c", "0123456789ABCDEF"[(v >> (4 * digits)) & 15]);
}

// Text-mode screen size from the BIOS data area (rows: 0 before EGA, meaning 25).
inline unsigned short screen_columns()
{
    return peekb(BDA, 0x4A);
}

inline unsigned short screen_rows()
{
    unsigned char last = peekb(BDA, 0x84);
    return static_cast<unsigned short>((last ? last : 24) + 1);
}

#endif
