// The BIOS line-parameter byte (INT 14h function 00h, AL) as speed, parity, stop and data bits.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "bios.h"

namespace bios {

LineSettings line_settings(unsigned char param)
{
    static const unsigned speeds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
    static const char parities[4] = {'N', 'O', 'N', 'E'};
    return LineSettings{speeds[param >> 5], parities[(param >> 3) & 0x03], param & 0x04 ? 2u : 1u,
                        5u + (param & 0x03u)};
}

} // namespace bios
