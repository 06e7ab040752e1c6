; initregs: every register of a union REGS set to 0, as each BIOS call starts.
;
; void initregs(union REGS *reg). Keeps BP SI DI for the caller.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

        section .text
        global  _initregs
_initregs:
        mov     bx, sp
        push    di
        mov     di, [bx+2]
        xor     ax, ax
        mov     cx, R_FLAGS / 2 + 1     ; the set's words
        rep     stosw                   ; ES = DS in a .COM
        pop     di
        ret
