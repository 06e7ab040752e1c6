; int86: raises any interrupt with the registers of *in and leaves what comes back in *out.
;
; int int86(int intno, const union REGS *in, union REGS *out). Returns out->x.ax;
; x.flags is the flags word and x.cflag the carry. in and out may be one set.
; BP goes in as 0; the caller's BP SI DI are kept.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

        section .text
        global  _int86
_int86:
        push    bp
        mov     bp, sp
        push    si
        push    di
        mov     al, [bp+4]
        mov     [int_vector], al
        mov     bx, [bp+6]
        mov     ax, [bx+R_AX]
        mov     cx, [bx+R_CX]
        mov     dx, [bx+R_DX]
        mov     si, [bx+R_SI]
        mov     di, [bx+R_DI]
        mov     bx, [bx+R_BX]
        call    intcall_si_di
        pushf
        push    bx
        mov     bx, [bp+8]
        pop     word [bx+R_BX]
        mov     [bx+R_AX], ax
        mov     [bx+R_CX], cx
        mov     [bx+R_DX], dx
        mov     [bx+R_SI], si
        mov     [bx+R_DI], di
        pop     ax
        mov     [bx+R_FLAGS], ax
        and     ax, 1
        mov     [bx+R_CFLAG], ax
        mov     ax, [bx+R_AX]
        pop     di
        pop     si
        pop     bp
        ret
