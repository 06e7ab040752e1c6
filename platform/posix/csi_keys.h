// The parts of the key decoder that turn one whole sequence into a BIOS key (keydecode.cpp finds where it ends).
#ifndef PORTPRIME_CSI_KEYS_H
#define PORTPRIME_CSI_KEYS_H

#include "bios.h"

#include <cstddef>

namespace posixbios {

using bios::Key;

constexpr unsigned char ESC = 0x1B;

// A special key (bios::SpecialKey) with xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
Key xterm_key(int index, unsigned modifier);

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
