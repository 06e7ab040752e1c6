// The terminal-bytes-to-BIOS-codes table of a US keyboard, with xterm, tmux/screen and Linux console sequences.
#include "keydecode.h"

#include <cstring>

namespace posixbios {
namespace {

constexpr unsigned char ESC = 0x1B;

// Scan codes of the printable ASCII characters, 0x20..0x7E, on a US keyboard.
const unsigned char ascii_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // p-z{|}~
};

// Code page 437's upper half as Unicode code points, 0x80..0xFF.
const unsigned short cp437_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A key with no character, as each modifier changes its scan code.
struct SpecialKey {
    unsigned char plain, shift, ctrl, alt;
};

enum SpecialIndex { UP, DOWN, RIGHT, LEFT, HOME, END, PGUP, PGDN, INS, DEL, F1 };

const SpecialKey special[] = {
    {0x48, 0x48, 0x8D, 0x98}, // Up
    {0x50, 0x50, 0x91, 0xA0}, // Down
    {0x4D, 0x4D, 0x74, 0x9D}, // Right
    {0x4B, 0x4B, 0x73, 0x9B}, // Left
    {0x47, 0x47, 0x77, 0x97}, // Home
    {0x4F, 0x4F, 0x75, 0x9F}, // End
    {0x49, 0x49, 0x84, 0x99}, // PgUp
    {0x51, 0x51, 0x76, 0xA1}, // PgDn
    {0x52, 0x52, 0x92, 0xA2}, // Ins
    {0x53, 0x53, 0x93, 0xA3}, // Del
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, // F1-F3
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, // F4-F6
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70}, // F7-F9
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C}, // F10-F12
};

constexpr int NO_KEY = -1;

// xterm's modifier parameter is 1 + (1 shift, 2 alt, 4 ctrl); the BIOS has
// one code per key and modifier, Alt winning over Ctrl over Shift.
Key special_key(int index, unsigned modifier)
{
    if (index == NO_KEY)
        return Key{0, 0};
    const SpecialKey &k = special[index];
    unsigned bits = modifier > 1 ? modifier - 1 : 0;
    unsigned char scan = bits & 2 ? k.alt : bits & 4 ? k.ctrl : bits & 1 ? k.shift : k.plain;
    return Key{scan, 0};
}

// An ASCII byte typed on its own.
Key ascii_key(unsigned char c)
{
    if (c >= 0x20 && c < 0x7F)
        return Key{ascii_scan[c - 0x20], c};
    switch (c) {
    case 0x08: // terminals send ^H or DEL for Backspace
    case 0x7F:
        return Key{0x0E, 0x08};
    case 0x09:
        return Key{0x0F, 0x09};
    case 0x0D:
        return Key{0x1C, 0x0D};
    case 0x1B:
        return Key{0x01, 0x1B};
    case 0x00: // Ctrl-@, Ctrl-2
        return Key{0x03, 0x00};
    case 0x1C:
        return Key{0x2B, 0x1C};
    case 0x1D:
        return Key{0x1B, 0x1D};
    case 0x1E:
        return Key{0x07, 0x1E};
    case 0x1F:
        return Key{0x0C, 0x1F};
    default: // Ctrl-A .. Ctrl-Z
        return Key{ascii_scan['a' + c - 1 - 0x20], c};
    }
}

// Alt with a printable key, sent as ESC and the key.
Key alt_key(unsigned char c)
{
    if (c == ' ')
        return Key{0x39, 0x20};
    unsigned char scan = ascii_scan[c - 0x20];
    if (scan >= 0x02 && scan <= 0x0D) // digit row: Alt-1 .. Alt-=
        scan = static_cast<unsigned char>(scan + 0x76);
    return Key{scan, 0};
}

unsigned unicode_to_cp437(unsigned long cp)
{
    if (cp < 0x80)
        return static_cast<unsigned>(cp);
    for (unsigned i = 0; i < 128; i++)
        if (cp437_upper[i] == cp)
            return 0x80 + i;
    return 0;
}

// One UTF-8 character; an invalid one is taken as far as it went, codes 0.
size_t decode_utf8(const unsigned char *buf, size_t len, bool final, Key *key)
{
    unsigned char lead = buf[0];
    size_t need = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
    unsigned long cp = need == 4 ? lead & 0x07u : need == 3 ? lead & 0x0Fu : lead & 0x1Fu;
    *key = Key{0, 0};
    if (need == 1)
        return 1;
    size_t i = 1;
    for (; i < need && i < len; i++) {
        if ((buf[i] & 0xC0) != 0x80)
            return i; // broken off: what came so far is one unknown key
        cp = (cp << 6) | (buf[i] & 0x3Fu);
    }
    if (i < need)
        return final ? i : 0;
    static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp >= least[need] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF))
        key->ch = static_cast<unsigned char>(unicode_to_cp437(cp));
    return need;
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

int tilde_key(unsigned number)
{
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
    default: return NO_KEY;
    }
}

// A complete CSI sequence: ESC [ params final.
Key csi_key(const unsigned char *params, size_t n, unsigned char final)
{
    unsigned a, b;
    if (final == 'Z' && n == 0)
        return Key{0x0F, 0x00}; // Shift-Tab
    if (!parse_params(params, n, &a, &b))
        return Key{0, 0};
    if (final == '~')
        return special_key(tilde_key(a), b);
    // CSI 1;5D: the first parameter is a placeholder, the second the modifier.
    return special_key(letter_key(final), b != 0 ? b : a);
}

// The bytes after ESC [ or ESC O: parameters, intermediates, a final byte.
// Returns the length taken, 0 for more, and *final_at the final byte's index.
size_t scan_sequence(const unsigned char *buf, size_t len, bool final, size_t start, size_t *final_at)
{
    size_t limit = len < MAX_SEQUENCE ? len : MAX_SEQUENCE;
    size_t i = start;
    while (i < limit && buf[i] >= 0x30 && buf[i] <= 0x3F)
        i++;
    while (i < limit && buf[i] >= 0x20 && buf[i] <= 0x2F)
        i++;
    if (i == limit) {
        *final_at = 0;
        return limit == MAX_SEQUENCE || final ? limit : 0;
    }
    if (buf[i] >= 0x40 && buf[i] <= 0x7E) {
        *final_at = i;
        return i + 1;
    }
    *final_at = 0; // a control byte cut the sequence off: it starts the next key
    return i;
}

// A sequence the terminfo entry knows: the longest that matches, once no
// longer one could still match.
size_t match_known(const unsigned char *buf, size_t len, bool final, const KeySequence *known,
                   size_t count, Key *key, bool *pending)
{
    size_t best = 0;
    *pending = false;
    for (size_t i = 0; i < count; i++) {
        size_t n = strlen(known[i].bytes);
        if (n < 2 || n > MAX_SEQUENCE)
            continue;
        if (n <= len && memcmp(buf, known[i].bytes, n) == 0) {
            if (n > best) {
                best = n;
                *key = known[i].key;
            }
        } else if (n > len && memcmp(buf, known[i].bytes, len) == 0 && !final) {
            *pending = true;
        }
    }
    return *pending ? 0 : best;
}

// Whatever follows ESC.
size_t decode_escape(const unsigned char *buf, size_t len, bool final, const KeySequence *known,
                     size_t known_count, Key *key)
{
    if (len == 1) {
        *key = ascii_key(ESC);
        return final ? 1 : 0;
    }
    bool pending;
    size_t n = match_known(buf, len, final, known, known_count, key, &pending);
    if (pending)
        return 0;
    if (n > 0)
        return n;

    unsigned char second = buf[1];
    size_t final_at = 0;
    if ((second == '[' || second == 'O') && len == 2 && final) {
        *key = alt_key(second); // nothing followed: Alt-[ or Alt-O
        return 2;
    }
    if (second == '[' && len >= 3 && buf[2] == '[') { // Linux console F1-F5: ESC [ [ A..E
        if (len == 3) {
            *key = Key{0, 0};
            return final ? 3 : 0;
        }
        if (buf[3] >= 'A' && buf[3] <= 'E') {
            *key = special_key(F1 + (buf[3] - 'A'), 1);
            return 4;
        }
        *key = Key{0, 0};
        return buf[3] >= 0x20 && buf[3] <= 0x7E ? 4 : 3;
    }
    if (second == '[' || second == 'O') {
        n = scan_sequence(buf, len, final, 2, &final_at);
        if (n == 0)
            return 0;
        *key = Key{0, 0};
        if (final_at != 0) {
            if (second == '[') {
                *key = csi_key(buf + 2, final_at - 2, buf[final_at]);
            } else if (buf[final_at] == 'M' && final_at == 2) {
                *key = Key{0x1C, 0x0D}; // keypad Enter in application mode
            } else {
                unsigned a, b;
                if (parse_params(buf + 2, final_at - 2, &a, &b))
                    *key = special_key(letter_key(buf[final_at]), b != 0 ? b : a);
            }
        }
        return n;
    }
    if (second >= 0x20 && second < 0x7F) {
        *key = alt_key(second);
        return 2;
    }
    switch (second) { // Alt with Backspace, Enter, Tab: the extended codes
    case 0x7F:
    case 0x08:
        *key = Key{0x0E, 0x00};
        return 2;
    case 0x0D:
        *key = Key{0x1C, 0x00};
        return 2;
    case 0x09:
        *key = Key{0xA5, 0x00};
        return 2;
    default: // Esc on its own, then whatever the next byte is
        *key = ascii_key(ESC);
        return 1;
    }
}

} // namespace

size_t key_decode(const unsigned char *buf, size_t len, bool final, const KeySequence *known,
                  size_t known_count, Key *key)
{
    if (len == 0)
        return 0;
    if (buf[0] == ESC)
        return decode_escape(buf, len, final, known, known_count, key);
    if (buf[0] >= 0x80)
        return decode_utf8(buf, len, final, key);
    *key = ascii_key(buf[0]);
    return 1;
}

} // namespace posixbios
