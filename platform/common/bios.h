// What every platform layer shares: the BIOS's line-parameter byte, its US key codes, the port variables.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_COMMON_BIOS_H
#define PORTPRIME_COMMON_BIOS_H

#include "port_variables.h"

namespace bios {

// The port table: by BIOS port number (0 = COM1), the variable that names its
// device; each native backend has the device it is by default. The build
// makes it from the program table: a program on a port more is a port more.
inline constexpr const char *PORT_VARIABLES[] = {PORTPRIME_PORT_VARIABLES};
constexpr int PORT_COUNT = sizeof PORT_VARIABLES / sizeof PORT_VARIABLES[0];

// INT 14h status word: AH bit 7 time-out or failure, bit 6 shift register
// empty, bit 5 holding register empty; AL the modem lines.
constexpr unsigned TIMED_OUT = 0x8000;
constexpr unsigned TSR_EMPTY = 0x4000;
constexpr unsigned THR_EMPTY = 0x2000;
constexpr unsigned MODEM_CTS = 0x10, MODEM_DSR = 0x20, MODEM_RI = 0x40, MODEM_DCD = 0x80;

// INT 14h function 00h's parameter byte, AL:
//   bits 7-5  baud: 110 150 300 600 1200 2400 4800 9600
//   bits 4-3  parity: 00 and 10 none, 01 odd, 11 even
//   bit 2     stop bits: 0 one, 1 two
//   bits 1-0  data bits: 5 6 7 8
struct LineSettings {
    unsigned baud;
    char parity; // 'N', 'O' or 'E'
    unsigned stop_bits;
    unsigned data_bits;
};
LineSettings line_settings(unsigned char param);

// One keystroke as INT 16h function 00h hands it over.
struct Key {
    unsigned char scan; // AH
    unsigned char ch;   // AL
};

// Keys with no character: their BIOS scan codes by modifier.
enum SpecialKey { UP, DOWN, RIGHT, LEFT, HOME, END, PGUP, PGDN, INS, DEL, F1, F12 = F1 + 11, NO_KEY = -1 };
constexpr unsigned SHIFT = 1, ALT = 2, CTRL = 4; // modifier bits; Alt wins over Ctrl over Shift
Key special_key(int key, unsigned modifiers);

// The US keyboard's scan code of a printable ASCII character, 0x20..0x7E.
unsigned char ascii_scan(unsigned char c);

// An ASCII byte typed on its own: a printable one, Backspace, Tab, Enter,
// Esc and the control characters.
Key ascii_key(unsigned char c);

// Alt with a key, by its scan code: character 0, the digit row's own Alt
// codes, Space as itself. And the same by the printable character the key types.
Key alt_scan_key(unsigned char scan);
Key alt_key(unsigned char c);

// The code page 437 byte for a Unicode code point, 0 where it has none.
unsigned unicode_to_cp437(unsigned long cp);

} // namespace bios

#endif
