// Every piece of inline assembly of the DOS layer: the entry, interrupt calls, port I/O, far memory.
#ifndef PORTPRIME_X86_H
#define PORTPRIME_X86_H

#include "platform.h"

// The .COM entry at 100h: code built with -m16 addresses the stack through
// ESP, and DOS promises nothing about its high half; string instructions
// need the direction flag clear.
#define X86_ENTRY(target) asm("movzwl %sp, %esp\n\tcld\n\tjmp " #target)

// Raises interrupt N with the registers in *r and leaves the answer there,
// the flags word in x.flags and the carry in x.cflag. The carry is cleared
// first, since many services leave it as they found it. BP and ES are kept:
// some video BIOSes change them.
// Registers the caller left unset go in as they happen to be: the service
// does not read them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <unsigned char N>
__attribute__((always_inline)) static inline void intcall(union REGS *r)
{
    unsigned short flags;
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%es\n\t"
                 "clc\n\t"
                 "int %[n]\n\t"
                 "popw %%es\n\t"
                 "popl %%ebp\n\t"
                 "pushfw\n\t"
                 "popw %[flags]"
                 : "+a"(r->x.ax), "+b"(r->x.bx), "+c"(r->x.cx), "+d"(r->x.dx), "+S"(r->x.si),
                   "+D"(r->x.di), [flags] "=m"(flags)
                 : [n] "i"(N)
                 : "memory", "cc");
    r->x.flags = flags;
    r->x.cflag = flags & 1;
}
#pragma GCC diagnostic pop

static inline unsigned char inb(unsigned short port)
{
    unsigned char v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

static inline void outb(unsigned short port, unsigned char v)
{
    asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

// A byte or word outside our own 64 KiB, through FS.
static inline unsigned char peekb(unsigned short seg, unsigned short off)
{
    unsigned char v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

static inline unsigned short peekw(unsigned short seg, unsigned short off)
{
    unsigned short v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

static inline void pokew(unsigned short seg, unsigned short off, unsigned short v)
{
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(seg), "b"(off), "r"(v) : "memory");
}

#endif
