; The .COM start-up: room for the stack made sure of, .bss zeroed, main, its result to DOS as the exit status.
;
; ld86 puts the module that defines start first, at 100h where DOS enters.
; DOS hands a .COM all four segment registers on its one segment and the
; stack at its top; the command line is never looked at.
;
; In a block smaller than 64 KiB the top is wherever the loader chose: DOS 3
; puts SP at the block's end, DOS 2 somewhat below it, others at FFFEh past
; it. So the stack is brought inside the block (its end is PSP:0002), and a
; program whose image, .bss and stack do not all fit refuses to start, as
; DOS refuses a program too large for memory: exit status 8, insufficient
; memory, before the screen or a port is touched.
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
        cmp     ax, 1000h
        jae     .sized                  ; 64 KiB or more: the whole segment is ours
        mov     cl, 4
        shl     ax, cl                  ; the block's end, as an offset in the segment
        cmp     sp, ax
        jbe     .sized
        mov     sp, ax                  ; a stack past the block's end: bring it in
.sized:
        cmp     sp, __end + STACK_NEED
        jb      .no_room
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
