; What the emulator probes need beyond the platform: far memory and port I/O, from C.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

        section .text
        global  _peekb, _peekw, _pokew, _inb, _outb

; unsigned peekb(unsigned seg, unsigned off), peekw likewise
_peekb:
        call    far_address
        mov     al, [es:bx]
        xor     ah, ah
        jmp     short far_done
_peekw:
        call    far_address
        mov     ax, [es:bx]
        jmp     short far_done

; void pokew(unsigned seg, unsigned off, unsigned v)
_pokew:
        call    far_address
        mov     ax, [bp+8]
        mov     [es:bx], ax
        jmp     short far_done

; ES:BX from the first two arguments of the caller, with its frame set up.
far_address:
        pop     cx
        push    bp
        mov     bp, sp
        push    es
        mov     es, [bp+4]
        mov     bx, [bp+6]
        jmp     cx
far_done:
        pop     es
        pop     bp
        ret

; unsigned inb(unsigned port)
_inb:
        mov     bx, sp
        mov     dx, [bx+2]
        in      al, dx
        xor     ah, ah
        ret

; void outb(unsigned port, unsigned v)
_outb:
        mov     bx, sp
        mov     dx, [bx+2]
        mov     al, [bx+4]
        out     dx, al
        ret
