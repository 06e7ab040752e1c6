; bioscom: INT 14h; after a send the BIOS reports done, waits for the byte to leave the UART.
;
; int bioscom(int cmd, int abyte, int port): AH = cmd, AL = abyte, DX = port,
; the rest 0. Returns AX, the BIOS status. Function 01h returns once the
; UART's holding register is empty, while the byte is still being shifted
; out; a program run next that reprograms the same UART would cut it. So
; after a good send, poll the line status until the transmitter is empty.
;
; The wait is bounded twice. It counts changes of the tick count's low byte,
; so that the reset to 0 at midnight is one more tick, not a jump back; the
; count is only read, so the midnight flag stays for DOS. And it gives up
; after DRAIN_POLLS reads of the UART whatever the clock does, for a timer
; that never ticks.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

LSR             equ     5               ; line status register, from the UART base
LSR_TEMT        equ     40h             ; transmitter empty: the last bit is out
DRAIN_TICKS     equ     2               ; 55 to 110 ms; a byte at 9600 baud takes 1 ms
DRAIN_ROUNDS    equ     4               ; DRAIN_POLLS = 4 * 65536 reads of the UART: at
                                        ; 1 us a read, the least an ISA or LPC port
                                        ; takes, longer than two ticks; 4 s on an 8088

        section .text
        global  _bioscom
_bioscom:
        push    bp
        mov     bp, sp
        mov     ah, [bp+4]
        mov     al, [bp+6]
        mov     dx, [bp+8]
        xor     bx, bx
        xor     cx, cx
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
        mov     bl, [es:BDA_TICKS]      ; BL: the tick count's low byte, last seen
        mov     bh, DRAIN_ROUNDS
        mov     ah, DRAIN_TICKS         ; AH: ticks still to see pass
        xor     cx, cx                  ; CX: 65536 reads a round
.wait:
        in      al, dx
        test    al, LSR_TEMT
        jnz     .drained
        mov     al, [es:BDA_TICKS]
        cmp     al, bl
        je      .same
        mov     bl, al
        dec     ah
        jz      .drained
.same:
        loop    .wait
        dec     bh
        jnz     .wait
.drained:
        pop     es
        pop     ax
.done:
        pop     bp
        ret
