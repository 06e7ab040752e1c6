// Turns the bytes a terminal sends for a key into the codes a PC BIOS gives for it.
//
// key_decode looks at the start of buf and either decides one keystroke or
// asks for more bytes. Its answer depends on the bytes alone, never on how
// they were split into reads: it decides only when no further byte could
// change the answer, or when told that no further byte is coming (final,
// after the lone-Esc wait).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_KEYDECODE_H
#define PORTPRIME_KEYDECODE_H

#include "bios.h"

#include <cstddef>

namespace posixbios {

using bios::Key;

// A sequence the terminal's terminfo entry names, and the key it stands for.
struct KeySequence {
    const char *bytes;
    Key key;
};

// The longest sequence decoded as one key; a longer one is consumed in pieces
// of this size, each an unknown key.
constexpr size_t MAX_SEQUENCE = 32;

// Decodes one keystroke from the start of buf[0..len). Returns the number of
// bytes it takes (at least 1, at most len) and sets *key, or returns 0 when
// it needs more bytes; with final set it never returns 0 for len > 0.
// Unknown sequences, and characters code page 437 lacks, are taken whole
// with both codes 0, for the reader to drop: the BIOS gives 00 00 only for
// Ctrl-Break, which no terminal sends. Esc followed at once by a key is Alt
// with that key. known may name single bytes too (the entry's Backspace).
size_t key_decode(const unsigned char *buf, size_t len, bool final, const KeySequence *known,
                  size_t known_count, Key *key);

} // namespace posixbios

#endif
