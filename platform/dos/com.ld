/* A flat .COM image: loaded at offset 100h of one 64 KiB segment, stack at its top. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* DOS puts the command tail in the program segment prefix: length, then text. */
PROVIDE(__command_tail = 0x80);

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.fini_array*) *(.ctors*) *(.dtors*) }
}

/* DOS gives a .COM one segment; leave the top 4 KiB of it to the stack. */
ASSERT(__bss_end <= 0xF000, "the program and its data do not fit below the stack")
ASSERT(__image_end - 0x100 <= PORTPRIME_MAX_IMAGE, "the .COM image is larger than the build allows")
