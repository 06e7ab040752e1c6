; The one place that raises an interrupt, and puts back what the code around it relies on.
;
; In:  int_vector = interrupt number (the raise macro stores it), the
;      registers as the service takes them.
; Out: AX BX CX DX SI DI and the flags as the service hands them back.
; Kept: BP and DS ES (some BIOSes change them); the direction flag is
;      cleared, since the C code expects it clear.
; The number is patched into the int instruction itself, the way real-mode
; boot code does it; the call that brings us here flushes the 8088/8086
; prefetch queue, so the patched byte is the one executed.
%define INTCALL_MODULE
%include "regs.inc"

        section .text
        global  intcall, int_vector
intcall:
        push    bp
        push    ds
        push    es
        clc                             ; many services leave the carry as they found it
        db      0CDh                    ; int imm8
int_vector:
        db      0
        cld
        pop     es
        pop     ds
        pop     bp
        ret
