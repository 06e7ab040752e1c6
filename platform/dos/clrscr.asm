; clrscr: blanks the active text page in whatever mode is set and homes its cursor, through INT 10h.
;
; A mode set would clear too, but would also change a 40-column, 43- or
; 50-row or monochrome screen back to the default; scrolling the whole
; window blank keeps the mode. The BIOS data area gives the window.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

        section .text
        global  _clrscr
_clrscr:
        push    es
        mov     ax, BDA
        mov     es, ax
        mov     dl, [es:BDA_COLUMNS]
        dec     dx                      ; DL: the last column
        mov     dh, [es:BDA_LAST_ROW]
        or      dh, dh
        jnz     .rows
        mov     dh, 24                  ; CGA and MDA: 25 rows
.rows:
        xor     cx, cx                  ; from row 0, column 0
        mov     bx, 0700h               ; normal attribute
        mov     ax, 0600h               ; scroll up window, AL 0: blank it all
        raise   10h
        mov     bh, [es:BDA_PAGE]
        xor     dx, dx                  ; row 0, column 0
        mov     ax, 0200h               ; set cursor position
        call    intcall                 ; INT 10h again
        pop     es
        ret
