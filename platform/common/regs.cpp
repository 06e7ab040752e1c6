// initregs for the native layers, where a register set is only a C structure.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"

void initregs(union REGS *reg)
{
    *reg = REGS{};
}
