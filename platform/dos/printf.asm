; printf over DOS handle 1: literal runs as they stand, %c, %s and %%, no line-end translation.
;
; int printf(const char *format, ...). Returns the bytes written, or -1 once
; DOS refuses a write or takes fewer bytes than asked. Each run of text and
; each conversion is one INT 21h/40h write; an empty one is never written,
; since DOS takes a zero-byte write to a file as "truncate here".
;   %c  the low byte of the int argument
;   %s  the NUL-terminated string the argument points to
;   %%  one %
; Any other character after a % stands for itself ("%q" writes "q"), and a
; lone % at the very end writes nothing. That is all the programs need.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

        section .text
        global  _printf
_printf:
        push    bp
        mov     bp, sp
        push    si
        push    di
        xor     ax, ax
        push    ax                      ; [bp-6]: bytes written so far
        mov     si, [bp+4]              ; the format
        lea     di, [bp+6]              ; the next argument
.next:
        mov     dx, si                  ; a run of text up to the next % or the end
.scan:
        lodsb
        test    al, al
        jz      .run_end
        cmp     al, '%'
        jne     .scan
.run_end:
        dec     si                      ; back onto the % or the NUL
        mov     cx, si
        sub     cx, dx
        call    write
        lodsb
        test    al, al
        jz      .end
        lodsb                           ; the conversion
        test    al, al
        jz      .end                    ; a % at the very end
        mov     cx, 1
        lea     dx, [si-1]              ; %% and the unknown: the character itself
        cmp     al, 'c'
        jne     .not_char
        mov     dx, di                  ; the int's low byte, in place on the stack
        scasw                           ; DI += 2 (the compare is of no use)
.not_char:
        cmp     al, 's'
        jne     .put
        mov     dx, [di]
        scasw
        push    di
        mov     di, dx
        mov     cx, -1
        xor     al, al
        repne   scasb
        not     cx
        dec     cx                      ; its length
        pop     di
.put:
        call    write
        jmp     short .next
.end:
        pop     ax
        pop     di
        pop     si
        pop     bp
        ret

; Writes CX bytes from DX (none when CX is 0); on a refused or short write
; leaves printf at once with -1.
write:
        jcxz    .none
        push    cx
        mov     bx, 1                   ; standard output
        mov     ah, 40h                 ; write to file or device
        raise   21h
        pop     cx
        jc      .refused
        cmp     ax, cx                  ; all of it taken
        jne     .refused
        add     [bp-6], ax
.none:
        ret
.refused:
        lea     sp, [bp-6]
        mov     word [bp-6], -1
        jmp     short _printf.end
