// The parts of the key decoder that turn one whole sequence into a BIOS key (keydecode.cpp finds where it ends).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_CSI_KEYS_H
#define PORTPRIME_CSI_KEYS_H

#include "bios.h"

#include <cstddef>

namespace posixbios {

using bios::Key;

constexpr unsigned char ESC = 0x1B;

// The largest of xterm's modifier parameters: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr unsigned MAX_MODIFIER = 16;

// A special key (bios::SpecialKey) with xterm's modifier parameter (0 or 1:
// none); both codes 0 for a parameter past MAX_MODIFIER, which names no key.
Key xterm_key(int index, unsigned modifier);

// The application keypad's ESC O final (p-y digits, n point, j k m o
// operators, M Enter) as the BIOS's key without Num Lock; both codes 0 for
// keypad 5 and any other final.
Key keypad_key(unsigned char final);

// The numeric parameters of a CSI or SS3 body, up to two; false if any is not plain digits.
bool parse_params(const unsigned char *p, size_t n, unsigned *first, unsigned *second);

// The special key of a final letter (A Up, ... H Home, F End, P-S F1-F4); NO_KEY for others.
int letter_key(unsigned char final);

// A complete CSI sequence, ESC [ params final, by xterm's and rxvt's rules; both codes 0 if unknown.
Key csi_key(const unsigned char *params, size_t n, unsigned char final);

// The key as the BIOS gives it with Alt held too.
Key with_alt(Key key);

} // namespace posixbios

#endif
