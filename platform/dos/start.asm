; The .COM start-up: room for the stack made sure of, .bss zeroed, main, its result to DOS as the exit status.
;
; ld86 puts the module that defines start first, at 100h where DOS enters.
; DOS hands a .COM all four segment registers on its one segment and the
; stack at its top; the command line is never looked at.
;
; Where the loader left SP says nothing of the memory: DOS 3 puts it at the
; block's end, DOS 2 somewhat below it, others at FFFEh whatever the block,
; or at 0, the top of a whole segment. The block itself is what the program
; has (its end is PSP:0002), so the stack starts at the block's end, or at
; the top of the segment for a block of 64 KiB or more, and a program whose
; image, .bss and stack do not all fit in the block refuses to start, as
; DOS refuses a program too large for memory: exit status 8, insufficient
; memory, before the screen or a port is touched. One that fits exactly
; runs. A near return to PSP:0000 is never made, so the word the loader
; pushed for it is not kept.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

PSP_MEMORY_TOP  equ     2               ; the first paragraph past the program's block
STACK_NEED      equ     512             ; the deepest call the programs make takes
                                        ; under 64 bytes (the 8086 gate measures it);
                                        ; the rest is for the BIOS services and the
                                        ; hardware interrupts that come meanwhile

        section .text
        global  start
        extern  _main, __edata, __end
start:
        cld
        mov     ax, [PSP_MEMORY_TOP]
        mov     cx, cs
        sub     ax, cx                  ; paragraphs in the block, the PSP's among them
        xor     bx, bx                  ; 64 KiB or more: the whole segment, from its
        cmp     ax, 1000h               ; top down (the first push goes to FFFEh)
        jae     .top
        mov     cl, 4
        shl     ax, cl                  ; the block's end, as an offset in the segment
        cmp     ax, __end + STACK_NEED
        jb      .no_room
        xchg    ax, bx
.top:
        mov     sp, bx
        mov     di, __edata             ; .bss: zero, as C promises
        mov     cx, __end
        sub     cx, di
        xor     al, al
        rep     stosb
        call    _main
.exit:
        mov     ah, 4Ch                 ; terminate with return code AL
        raise   21h
        int     20h                     ; DOS 1.x has no 4Ch and comes back: its own exit,
                                        ; which reads nothing but CS, the PSP's
.no_room:
        ; The stack DOS gave may lie over the image itself; the PSP's command
        ; line area, never read, takes the few words the exit needs.
        mov     sp, 100h
        mov     al, 8                   ; insufficient memory
        jmp     short .exit
