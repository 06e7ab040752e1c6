; A boot sector that stands in for DOS in the lab: loads the .COM behind it and runs it.
;
; The disk: this sector, then the .COM in the sectors after it. The loader
; reads the program to 1000:0100 through the BIOS (INT 13h), builds a PSP
; (INT 20h at 0, an empty command tail), and takes INT 20h and INT 21h:
;   40h  write: each byte to QEMU's debug console (port E9h) and, for
;        handles 1 and 2, to the screen through INT 10h teletype
;   4Ch  exit: the text screen dumped to the debug console, then the status,
;        there after "EXIT" and to QEMU's isa-debug-exit device (QEMU exits
;        with status * 2 + 1)
; "READY" on the debug console says the program is about to start.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
        cpu     8086
        org     7C00h

PROGRAM_SEG     equ     1000h
SECTORS         equ     4               ; the .COM: up to 2 KiB
DEBUGCON        equ     0E9h
DEBUG_EXIT      equ     0F4h

start:
        cli
        xor     ax, ax
        mov     ds, ax
        mov     ss, ax
        mov     sp, 7C00h
        sti
        cld
        mov     word [21h * 4], dos
        mov     [21h * 4 + 2], ax
        mov     word [20h * 4], terminate0
        mov     [20h * 4 + 2], ax

        mov     ax, PROGRAM_SEG
        mov     es, ax
        mov     bx, 100h
        mov     ax, 0200h + SECTORS     ; read sectors
        mov     cx, 0002h               ; cylinder 0, sector 2
        mov     dh, 0                   ; head 0; DL: the boot drive
        int     13h
        jc      failed

        xor     di, di                  ; the PSP
        mov     ax, 20CDh               ; int 20h
        stosw
        mov     ax, 0A000h              ; top of memory
        stosw
        mov     di, 80h
        mov     ax, 0D00h               ; empty command tail
        stosw

        mov     si, ready
        call    debug_text
        mov     ax, PROGRAM_SEG
        mov     ds, ax
        mov     es, ax
        cli
        mov     ss, ax
        mov     sp, 0FFFEh
        sti
        xor     ax, ax
        push    ax                      ; a near return lands on INT 20h
        push    ds
        mov     ax, 100h
        push    ax
        xor     ax, ax
        retf

failed:
        mov     al, 0FFh
        jmp     short finish

; INT 21h: the two DOS functions a primer uses.
dos:
        cmp     ah, 40h
        je      write
        cmp     ah, 4Ch
        je      terminate
        stc
        retf    2
write:
        push    si
        push    cx
        push    bx
        mov     si, dx
        jcxz    .done
.byte:
        lodsb
        out     DEBUGCON, al
        cmp     bx, 2
        ja      .next
        push    bx
        mov     ah, 0Eh                 ; teletype output
        mov     bx, 0007h
        int     10h
        pop     bx
.next:
        loop    .byte
.done:
        pop     bx
        pop     cx
        pop     si
        mov     ax, cx
        clc
        retf    2

terminate0:
        xor     al, al
terminate:
        push    ax
        xor     ax, ax
        mov     ds, ax
        mov     si, screen_mark
        call    debug_text
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        mov     dx, 25
.row:
        mov     cx, 80
.cell:
        lodsw
        out     DEBUGCON, al
        loop    .cell
        mov     al, 0Ah
        out     DEBUGCON, al
        dec     dx
        jnz     .row
        mov     ah, 03h                 ; cursor position, page 0
        xor     bh, bh
        int     10h
        mov     al, dh
        out     DEBUGCON, al
        mov     al, dl
        out     DEBUGCON, al
        pop     ax
finish:
        ; The status on the debug console too, for a PC with no exit device (Bochs).
        mov     si, exit_mark
        push    ax
        call    debug_text
        pop     ax
        out     DEBUGCON, al
        out     DEBUG_EXIT, al
.halt:
        hlt
        jmp     short .halt

; Writes the NUL-ended text at 0000:SI to the debug console.
debug_text:
        push    ds
        xor     ax, ax
        mov     ds, ax
.next:
        lodsb
        test    al, al
        jz      .done
        out     DEBUGCON, al
        jmp     short .next
.done:
        pop     ds
        ret

ready:          db      "READY", 0Ah, 0
screen_mark:    db      0Ah, "SCREEN", 0Ah, 0
exit_mark:      db      "EXIT", 0

        times   510 - ($ - $$) db 0
        dw      0AA55h
