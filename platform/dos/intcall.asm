; The one place that raises an interrupt, and puts back what the code around it relies on.
;
; intcall: the layer's own calls (the raise macro).
;   In:   int_vector = interrupt number, AX BX CX DX as the service takes them.
;   Out:  AX BX CX DX and the flags as the service hands them back.
;   Kept: BP SI DI DS ES, whatever the service returns in them; the direction
;         flag is cleared, as C expects. SI DI and BP reach the service as 0,
;         so that it, or a hook in front of it, never reads a caller's values.
; intcall_si_di: for int86, which passes and takes back the whole set.
;   As intcall, but SI and DI go in and come back as they stand; BP goes in as 0.
;
; The number is patched into the int instruction itself, the way real-mode
; boot code does it; the call that brings us here flushes the 8088/8086
; prefetch queue, so the patched byte is the one executed.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%define INTCALL_MODULE
%include "regs.inc"

        section .text
        global  intcall, intcall_si_di, int_vector
intcall:
        push    si
        push    di
        xor     si, si
        xor     di, di
        call    intcall_si_di
        pop     di
        pop     si
        ret

intcall_si_di:
        push    bp
        push    ds
        push    es
        xor     bp, bp
        clc                             ; many services leave the carry as they found it
        db      0CDh                    ; int imm8
int_vector:
        db      0
        cld
        pop     es
        pop     ds
        pop     bp
        ret
