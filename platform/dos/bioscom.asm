; bioscom: INT 14h; after a send the BIOS reports done, waits for the byte to leave the UART.
;
; int bioscom(int cmd, int abyte, int port): AH = cmd, AL = abyte, DX = port.
; Returns AX, the BIOS status. Function 01h returns once the UART's holding
; register is empty, while the byte is still being shifted out; a program run
; next that reprograms the same UART would cut it. So after a good send, poll
; the line status until the transmitter is empty, for at most two timer ticks.
%include "regs.inc"

LSR             equ     5               ; line status register, from the UART base
LSR_TEMT        equ     40h             ; transmitter empty: the last bit is out
DRAIN_TICKS     equ     2               ; 55 to 110 ms; a byte at 9600 baud takes 1 ms

        section .text
        global  _bioscom
_bioscom:
        push    bp
        mov     bp, sp
        mov     ah, [bp+4]
        mov     al, [bp+6]
        mov     dx, [bp+8]
        raise   14h                     ; BIOS serial service
        cmp     byte [bp+4], 01h        ; a send ...
        jne     .done
        test    ah, 80h                 ; ... that did not time out
        jnz     .done
        mov     bx, [bp+8]
        cmp     bx, 4                   ; the BIOS data area knows COM1..COM4
        jae     .done
        push    ax
        push    es
        mov     ax, BDA
        mov     es, ax
        shl     bx, 1
        mov     dx, [es:bx+BDA_COM_BASE]
        test    dx, dx
        jz      .drained                ; no UART there to ask
        add     dx, LSR
        mov     cx, [es:BDA_TICKS]
.wait:
        in      al, dx
        test    al, LSR_TEMT
        jnz     .drained
        mov     ax, [es:BDA_TICKS]
        sub     ax, cx
        cmp     ax, DRAIN_TICKS
        jb      .wait
.drained:
        pop     es
        pop     ax
.done:
        pop     bp
        ret
