; What LOWMEM needs beyond probe.asm: blocks named by segment, EXEC, a DOS 1.x stand-in, far fill and compare.
;
; These raise INT 21h themselves: ES carries a segment here, which the
; layer's calls never pass.
%include "regs.inc"

        section .text
        global  _dos_free, _exec, _dos_hook, _far_fill, _far_count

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
        push    bp
        mov     bp, sp
        push    si
        push    di
        push    es
        mov     dx, [bp+4]
        mov     bx, [bp+6]
        mov     [cs:saved_sp], sp
        mov     ax, 4B00h
        int     21h
        mov     bx, cs
        cli
        mov     ss, bx
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, bx
        jc      .error
        xor     ax, ax
.error:
        pop     es
        pop     di
        pop     si
        pop     bp
        cld
        ret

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
old21:
        dd      0
caller_cs:
        dw      0
hook_mode:
        db      0
