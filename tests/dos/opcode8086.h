// The 8086's own instruction set: what an 8088 cannot run, told from the bytes at an address.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_OPCODE8086_H
#define PORTPRIME_OPCODE8086_H

#include <cstdint>

// Why the instruction at addr of a 1 MiB memory is not an 8086 one (186, 286,
// 386, an 8087 escape or an undefined form), or nullptr if it is.
const char *not_8086(const uint8_t *mem, unsigned addr);

#endif
