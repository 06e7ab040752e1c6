// The sequences xterm, rxvt and the Linux console send, with their parameters, as BIOS keys; and Alt's code of a key.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "csi_keys.h"

namespace posixbios {

using bios::alt_key;
using namespace bios; // the SpecialKey names: UP, F1, ...

// xterm's modifier parameter is 1 + (1 shift, 2 alt, 4 ctrl, 8 meta): the
// BIOS's bits plus one, so 1 to 16; any other names no key.
Key xterm_key(int index, unsigned modifier)
{
    if (modifier > MAX_MODIFIER)
        return Key{0, 0};
    return bios::special_key(index, modifier > 1 ? modifier - 1 : 0);
}

// The VT100 and VT220 application keypad, ESC O and a letter, as the keys
// without Num Lock: a terminal in keypad-transmit mode sends these whatever
// its Num Lock (which no program on it can see), so a digit is the cursor
// or editing key the same key is on a PC with Num Lock off. Keypad 5 has
// no code there: both codes 0, dropped.
Key keypad_key(unsigned char final)
{
    // clang-format off
    switch (final) {
    case 'p': return Key{0x52, 0x00}; // 0 Ins
    case 'q': return Key{0x4F, 0x00}; // 1 End
    case 'r': return Key{0x50, 0x00}; // 2 Down
    case 's': return Key{0x51, 0x00}; // 3 PgDn
    case 't': return Key{0x4B, 0x00}; // 4 Left
    case 'v': return Key{0x4D, 0x00}; // 6 Right
    case 'w': return Key{0x47, 0x00}; // 7 Home
    case 'x': return Key{0x48, 0x00}; // 8 Up
    case 'y': return Key{0x49, 0x00}; // 9 PgUp
    case 'n': return Key{0x53, 0x00}; // . Del
    case 'l': return Key{0x53, 0x2C}; // , (the VT220's keypad comma: the key of the point, as a comma layout has it)
    case 'j': return Key{0x37, 0x2A}; // *
    case 'k': return Key{0x4E, 0x2B}; // +
    case 'm': return Key{0x4A, 0x2D}; // -
    case 'o': return Key{0x35, 0x2F}; // /
    case 'M': return Key{0x1C, 0x0D}; // Enter
    default: return Key{0, 0};        // 5 (u, E) and the rest
    }
    // clang-format on
}

// The numeric parameters of a CSI or SS3 body; false if any is not plain digits.
bool parse_params(const unsigned char *p, size_t n, unsigned *first, unsigned *second)
{
    unsigned values[2] = {0, 0};
    size_t which = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] == ';') {
            if (++which >= 2)
                return false;
        } else if (p[i] >= '0' && p[i] <= '9') {
            if (values[which] < 1000)
                values[which] = values[which] * 10 + (p[i] - '0');
        } else {
            return false;
        }
    }
    *first = values[0];
    *second = values[1];
    return true;
}

// clang-format off
int letter_key(unsigned char final)
{
    switch (final) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'P': return F1;
    case 'Q': return F1 + 1;
    case 'R': return F1 + 2;
    case 'S': return F1 + 3;
    default: return NO_KEY;
    }
}
// clang-format on

namespace {

// The key of ESC [ number ~; *shifted for the vt220 F13-F20 that rxvt and
// the Linux console send for Shift-F3..F10 (their Shift adds ten).
int tilde_key(unsigned number, bool *shifted)
{
    *shifted = false;
    // clang-format off
    switch (number) {
    case 1: case 7: return HOME;
    case 2: return INS;
    case 3: return DEL;
    case 4: case 8: return END;
    case 5: return PGUP;
    case 6: return PGDN;
    case 11: case 12: case 13: case 14: case 15: return F1 + static_cast<int>(number - 11);
    case 17: case 18: case 19: case 20: case 21: return F1 + 5 + static_cast<int>(number - 17);
    case 23: case 24: return F1 + 10 + static_cast<int>(number - 23);
    case 25: case 26: *shifted = true; return F1 + 2 + static_cast<int>(number - 25);
    case 28: case 29: *shifted = true; return F1 + 4 + static_cast<int>(number - 28);
    case 31: case 32: case 33: case 34: *shifted = true; return F1 + 6 + static_cast<int>(number - 31);
    default: return NO_KEY;
    }
    // clang-format on
}

} // namespace

// A complete CSI sequence: ESC [ params final.
Key csi_key(const unsigned char *params, size_t n, unsigned char final)
{
    unsigned a, b;
    if (final == 'Z' && n == 0)
        return Key{0x0F, 0x00}; // Shift-Tab
    if (!parse_params(params, n, &a, &b))
        return Key{0, 0};
    bool shifted;
    switch (final) {
    case '~': // xterm's modifier in the second parameter
    case '$': // rxvt's Shift, Ctrl, and both, in the final byte
    case '^':
    case '@': {
        int key = tilde_key(a, &shifted);
        unsigned mods = final == '$' ? SHIFT : final == '^' ? CTRL : final == '@' ? CTRL | SHIFT : 0;
        if (final == '~' && b > MAX_MODIFIER)
            return Key{0, 0};
        if (final == '~' && b > 1)
            mods |= b - 1;
        return bios::special_key(key, mods | (shifted ? SHIFT : 0));
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd': // rxvt's Shift with the arrows
        return n == 0 ? bios::special_key(letter_key(static_cast<unsigned char>(final - 0x20)), SHIFT)
                      : Key{0, 0};
    default:
        // CSI 1;5D: the first parameter is a placeholder, the second the modifier.
        return xterm_key(letter_key(final), b != 0 ? b : a);
    }
}

// The key as the BIOS gives it with Alt held too: a special key's Alt code,
// Esc's (01 00); a printable character's Alt code. Unknown stays unknown.
namespace {
constexpr unsigned MODIFIERS[] = {0, SHIFT, CTRL, ALT};
} // namespace

Key with_alt(Key key)
{
    if (key.scan == 0x01 && key.ch == ESC)
        return Key{0x01, 0x00};
    if (key.ch >= 0x20 && key.ch < 0x7F)
        return alt_key(key.ch);
    if (key.ch == 0 && key.scan != 0)
        for (int k = UP; k <= F12; k++)
            for (unsigned mods : MODIFIERS)
                if (bios::special_key(k, mods).scan == key.scan)
                    return bios::special_key(k, ALT);
    return key;
}

} // namespace posixbios
