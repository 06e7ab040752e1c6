; What LOWMEM needs beyond probe.asm: blocks named by segment, EXEC and a loader of its own, a DOS 1.x stand-in, far fill and compare.
;
; These raise INT 21h themselves: ES carries a segment here, which the
; layer's calls never pass.
;
; SPDX-FileCopyrightText: 2026 The portprime developers
; SPDX-License-Identifier: MIT
%include "regs.inc"

; The stack as it was, after a call that may have lost it (EXEC on DOS 2,
; a program's end through the terminate address), and DS on this segment.
%macro  own_stack_back 0
        mov     bx, cs
        cli
        mov     ss, bx
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, bx
%endmacro

; A C function's frame, SI DI ES kept; and its end.
%macro  c_frame 0
        push    bp
        mov     bp, sp
        push    si
        push    di
        push    es
%endmacro
%macro  c_return 0
        pop     es
        pop     di
        pop     si
        pop     bp
        ret
%endmacro

        section .text
        global  _dos_free, _exec, _exec_own, _loaded_block, _dos_hook, _far_fill, _far_count

; int dos_free(unsigned seg): frees a block; 0, or DOS's error code.
_dos_free:
        push    bp
        mov     bp, sp
        push    es
        mov     es, [bp+4]
        mov     ah, 49h
        int     21h
        jc      .error
        xor     ax, ax
.error:
        pop     es
        pop     bp
        ret

; int exec(const char *name, void *params): EXEC (load and run); 0, or DOS's
; error code. DOS 2 does not keep SS:SP across EXEC: they are kept here.
_exec:
        c_frame
        mov     dx, [bp+4]
        mov     bx, [bp+6]
        mov     [cs:saved_sp], sp
        mov     ax, 4B00h
        int     21h
        own_stack_back
        jc      .error
        xor     ax, ax
.error:
        cld
        c_return

; int exec_own(const char *name, void *params, int top): loads the program
; (EXEC 4B01h, load only) and starts it as another loader would, with DS and
; ES on its PSP and the stack where top says: 0, at its block's end (FFFEh
; for a block of 64 KiB) with a zero word pushed there, as DOS 3 hands it
; over; 1, at 0 with nothing pushed. Its block's paragraphs go to
; loaded_block. 0, or DOS's error code.
_exec_own:
        c_frame
        mov     dx, [bp+4]
        mov     bx, [bp+6]
        mov     si, bx
        mov     ax, [bp+8]
        mov     [cs:top_mode], al
        mov     [cs:saved_sp], sp
        mov     ax, 4B01h
        int     21h
        own_stack_back
        jc      .error
        mov     ax, [si+12h]            ; the entry point DOS gives back in the parameter block
        mov     [cs:entry], ax
        mov     ax, [si+14h]
        mov     [cs:entry+2], ax
        mov     ah, 51h                 ; the program's PSP is the current one now
        int     21h
        mov     es, bx
        mov     ax, [es:2]
        sub     ax, bx
        mov     [cs:_loaded_block], ax
        mov     word [es:0Ah], .back    ; its end comes back here
        mov     [es:0Ch], cs
        xor     di, di
        cmp     byte [cs:top_mode], 0
        jne     .go
        cmp     ax, 1000h
        jae     .pushed
        mov     cl, 4
        shl     ax, cl
        mov     di, ax
.pushed:
        sub     di, 2
        mov     word [es:di], 0
.go:
        mov     ds, bx
        cli
        mov     ss, bx
        mov     sp, di
        sti
        jmp     far [cs:entry]
.back:
        own_stack_back
        xor     ax, ax
.error:
        cld
        c_return

; unsigned dos_hook(int mode): mode 1 puts a hook in front of INT 21h that
; notes the CS of each call, which for a .COM is its PSP's segment; mode 2
; also answers functions 40h and 4Ch as DOS 1.x does, which has neither:
; AL = 0, nothing done. Mode 0 takes the hook out again and gives the CS
; last noted (0 for none).
_dos_hook:
        push    bp
        mov     bp, sp
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [bp+4]
        cli
        mov     [cs:hook_mode], al
        test    ax, ax
        jz      .off
        mov     word [cs:caller_cs], 0
        mov     ax, [es:84h]
        mov     [cs:old21], ax
        mov     ax, [es:86h]
        mov     [cs:old21+2], ax
        mov     word [es:84h], hook
        mov     [es:86h], cs
        jmp     short .done
.off:
        mov     ax, [cs:old21]
        mov     [es:84h], ax
        mov     ax, [cs:old21+2]
        mov     [es:86h], ax
        mov     ax, [cs:caller_cs]
.done:
        sti
        pop     es
        pop     bp
        ret

hook:
        push    bp
        mov     bp, sp
        push    ax
        mov     ax, [bp+4]              ; the caller's CS, under its IP
        mov     [cs:caller_cs], ax
        pop     ax
        pop     bp
        cmp     byte [cs:hook_mode], 2
        jne     .on
        cmp     ah, 40h
        je      .missing
        cmp     ah, 4Ch
        je      .missing
.on:
        jmp     far [cs:old21]
.missing:
        mov     al, 0
        iret

; void far_fill(unsigned seg, unsigned words, unsigned value)
_far_fill:
        push    bp
        mov     bp, sp
        push    di
        push    es
        mov     es, [bp+4]
        xor     di, di
        mov     cx, [bp+6]
        mov     ax, [bp+8]
        rep     stosw
        pop     es
        pop     di
        pop     bp
        ret

; unsigned far_count(unsigned seg, unsigned words, unsigned value): the words that are not value.
_far_count:
        push    bp
        mov     bp, sp
        push    di
        push    es
        mov     es, [bp+4]
        xor     di, di
        mov     cx, [bp+6]
        mov     ax, [bp+8]
        xor     dx, dx
.next:
        jcxz    .end
        scasw
        je      .same
        inc     dx
.same:
        dec     cx
        jmp     short .next
.end:
        mov     ax, dx
        pop     es
        pop     di
        pop     bp
        ret

saved_sp:
        dw      0
entry:
        dd      0
_loaded_block:
        dw      0
top_mode:
        db      0
old21:
        dd      0
caller_cs:
        dw      0
hook_mode:
        db      0
