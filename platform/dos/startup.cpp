// The .COM start-up: a sane stack and direction flag, .bss zeroed, main, its result to DOS.
#include "dos.h"
#include "x86.h"

extern "C" {
extern char __bss_start[], __bss_end[];
int main();
void dos_start();

__attribute__((naked, section(".text.start"))) void _start()
{
    X86_ENTRY(dos_start);
}

__attribute__((noreturn, used)) void dos_start()
{
    // The two symbols come from the linker script: compare them as addresses.
    auto start = reinterpret_cast<__UINTPTR_TYPE__>(__bss_start);
    auto end = reinterpret_cast<__UINTPTR_TYPE__>(__bss_end);
    memset(__bss_start, 0, static_cast<size_t>(end - start));
    dos_exit(main());
}
}

void dos_exit(int status)
{
    union REGS r;
    r.h.ah = 0x4C; /* terminate with return code */
    r.h.al = static_cast<unsigned char>(status);
    intcall<0x21>(&r);
    __builtin_unreachable();
}
