// Turns the bytes a terminal sends for one key into its BIOS codes: where a sequence ends, which key it is, Alt before it.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "keydecode.h"

#include "csi_keys.h"

#include <cstring>

namespace posixbios {
namespace {

using bios::alt_key;
using bios::ascii_key;
using bios::unicode_to_cp437;
using namespace bios; // the SpecialKey names: UP, F1, ...

// One UTF-8 character; an invalid one is taken as far as it went, codes 0.
size_t decode_utf8(const unsigned char *buf, size_t len, bool final, Key *key)
{
    unsigned char lead = buf[0];
    size_t need = lead >= 0xF0 && lead <= 0xF4   ? 4
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                                                 : 1;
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

// The bytes after ESC [ or ESC O: parameters, intermediates, a final byte.
// Returns the length taken, 0 for more, and *final_at the final byte's index.
size_t scan_sequence(const unsigned char *buf, size_t len, bool final, size_t start, size_t *final_at)
{
    size_t limit = len < MAX_SEQUENCE ? len : MAX_SEQUENCE;
    size_t i = start;
    while (i < limit && buf[i] >= 0x30 && buf[i] <= 0x3F)
        i++;
    if (i < limit && buf[i] == '$' && buf[1] == '[') { // rxvt's Shift: a final byte, whatever ECMA-48 says
        *final_at = i;
        return i + 1;
    }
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
// longer one could still match. Single bytes are key_decode's.
size_t match_known(const unsigned char *buf, size_t len, bool final, const KeySequence *known, size_t count,
                   Key *key, bool *pending)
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
            *key = xterm_key(F1 + (buf[3] - 'A'), 1);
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
            } else if (final_at == 2 && (buf[final_at] == 'M' || buf[final_at] == 'E' ||
                                         (buf[final_at] >= 'j' && buf[final_at] <= 'y'))) {
                *key = keypad_key(buf[final_at]); // the keypad in application mode
            } else if (buf[final_at] >= 'a' && buf[final_at] <= 'd' && final_at == 2) { // rxvt's Ctrl arrows
                *key = bios::special_key(letter_key(static_cast<unsigned char>(buf[final_at] - 0x20)), CTRL);
            } else {
                unsigned a, b;
                if (parse_params(buf + 2, final_at - 2, &a, &b))
                    *key = xterm_key(letter_key(buf[final_at]), b != 0 ? b : a);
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
    case 0x08: *key = Key{0x0E, 0x00}; return 2;
    case 0x0D: *key = Key{0x1C, 0x00}; return 2;
    case 0x09: *key = Key{0xA5, 0x00}; return 2;
    case ESC: { // Alt with a key whose own sequence starts with Esc, or with Esc itself
        n = key_decode(buf + 1, len - 1, final, known, known_count, key);
        if (n == 0)
            return 0;
        *key = with_alt(*key);
        return n + 1;
    }
    default:
        if (second < 0x20) { // Alt with Ctrl and a key: the BIOS gives Alt's code
            static const char keys[] = "2abcdefghijklmnopqrstuvwxyz?\\]6-"; // by control byte; 1Bh is Esc
            *key = alt_key(static_cast<unsigned char>(keys[second]));
            return 2;
        }
        *key = ascii_key(ESC); // Esc on its own, then whatever the next byte is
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
    for (size_t i = 0; i < known_count; i++) // a byte the terminal's entry names (Backspace)
        if (known[i].bytes[0] == static_cast<char>(buf[0]) && known[i].bytes[1] == '\0') {
            *key = known[i].key;
            return 1;
        }
    if (buf[0] >= 0x80)
        return decode_utf8(buf, len, final, key);
    *key = ascii_key(buf[0]);
    return 1;
}

} // namespace posixbios
