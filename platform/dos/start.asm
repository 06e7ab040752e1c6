; The .COM start-up: direction flag clear, .bss zeroed, main, its result to DOS as the exit status.
;
; ld86 puts the module that defines start first, at 100h where DOS enters.
; DOS hands a .COM all four segment registers on its one segment and the
; stack at its top; the command line is never looked at.
%include "regs.inc"

        section .text
        global  start
        extern  _main, __edata, __end
start:
        cld
        mov     di, __edata             ; .bss: zero, as C promises
        mov     cx, __end
        sub     cx, di
        xor     al, al
        rep     stosb
        call    _main
        mov     ah, 4Ch                 ; terminate with return code AL
        raise   21h
