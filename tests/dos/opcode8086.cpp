// The 8086 opcode check of the gate: prefixes, opcodes and ModRM forms that later CPUs added.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "opcode8086.h"

// The tests run in order and the first match gives the reason; nullptr means none matched. The
// first byte is read at addr as given, so addr must lie below 100000h, while later bytes wrap at 1
// MiB.
const char *not_8086(const uint8_t *mem, unsigned addr)
{
    // Each skipped prefix moves addr on, so that addr + 1 is the ModRM byte: 26 8E E0 leaves op
    // 8Eh and reg 4, refused as FS.
    unsigned op = mem[addr];
    // Prefixes the 8086 has: segment overrides, LOCK, REP/REPNE.
    for (int n = 0; n < 4 && (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0xF0 ||
                              op == 0xF2 || op == 0xF3);
         n++)
        op = mem[++addr & 0xFFFFF];
    // Read for every opcode, but used only where the opcode has a ModRM byte.
    unsigned reg = (mem[(addr + 1) & 0xFFFFF] >> 3) & 7; // ModRM reg field
    if (op == 0x0F)
        return "0F: two-byte opcode (286 and later) or POP CS";
    if (op >= 0x60 && op <= 0x6F)
        return "60-6F: 186 instruction or 386 prefix (FS, GS, operand or address size)";
    if (op == 0xC0 || op == 0xC1)
        return "shift by an immediate count (186)";
    if (op == 0xC8 || op == 0xC9)
        return "ENTER/LEAVE (186)";
    if (op == 0xD6 || op == 0xF1)
        return "undefined on the 8086";
    if (op >= 0xD8 && op <= 0xDF)
        return "8087 escape: no coprocessor here";
    if ((op == 0x8C || op == 0x8E) && reg > 3)
        return "segment register FS or GS (386)";
    if ((op == 0x8F || op == 0xC6 || op == 0xC7) && reg != 0)
        return "undefined ModRM form";
    if (op >= 0xD0 && op <= 0xD3 && reg == 6)
        return "undocumented shift form";
    if (op == 0xFE && reg > 1)
        return "undefined ModRM form";
    if (op == 0xFF && reg == 7)
        return "undefined ModRM form";
    return nullptr;
}
