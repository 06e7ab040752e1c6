// initregs for the native layers, where a register set is only a C structure.
#include "platform.h"

void initregs(union REGS *reg)
{
    *reg = REGS{};
}
