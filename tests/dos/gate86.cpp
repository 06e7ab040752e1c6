// Runs a .COM in an emulated 8086 PC of its own and logs every BIOS and DOS call it makes.
//
// The machine: libx86emu for the CPU, 1 MiB of memory, a PSP and the
// program at 1000:0100, a BIOS data area with COM1..COM4 at 3F8h, 2F8h,
// 3E8h and 2E8h, and a BIOS and DOS played here, in the interrupt hook. Before each
// instruction runs, its opcode is checked against the 8086's own set; the
// first later one (186, 286, 386 or an 8087 escape) stops the run.
//
//   gate86 [--serial ok|timeout|stuck|absent] [--keys 1E61,011B|--no-keyboard]
//          [--dos 1|2] [--memory BYTES --loader dos3|dos2|fffe] [--sp HEX] [--tail TEXT] FILE.COM
//
// --serial: ok      INT 14h succeeds and the UART's transmitter is empty
//           timeout INT 14h reports a time-out (AH bit 7)
//           stuck   INT 14h reports the send done, the transmitter never empties
//           absent  no UARTs in the BIOS data area, INT 14h reports time-outs
// --clock:  ticking  the 32-bit tick count at 0040:006C advances every TICK_EVERY instructions
//           midnight as ticking, from the last count before midnight: the next tick
//                    resets it to 0 and sets the midnight flag at 0040:0070, as the BIOS does
//           stalled  the count never advances (interrupts off, no timer)
// --scramble: every service returns BP SI DI DS ES changed and the direction flag set,
//           as BIOSes and DOS versions may; none of the services modelled returns them.
// --dos 1:  DOS 1.x: INT 21h has no function 40h or 4Ch, and returns AL=0 for them;
//           only INT 20h ends the program.
// --memory: the program's block, PSP included, is BYTES long (below 64 KiB) rather than the
//           whole segment; a write past it is logged as "OUTSIDE <offset>". --loader says
//           where the stack starts: dos3 at the block's end, dos2 101h below it, fffe at
//           FFFEh whatever the block (as some loaders do).
// --sp:     the stack starts at this offset instead, with nothing pushed on it (0000: the top
//           of a whole segment, as a loader that pushes no return word hands it over).
// The program starts with BX CX DX SI DI BP nonzero and its stack filled, as under DOS.
// Log lines on stdout: "INT 10 AX=0600 BX=0700 CX=0000 DX=184F SI=0000 DI=0000 BP=0000",
// "WRITE 1 <hex>", "IN 03FD" (repeats folded as "IN 03FD x<n>"), "OUT 03F8 41",
// "EXIT <status>", and last "TICKS <ticks that passed>", "MIDNIGHT <flag byte>",
// "INSTRUCTIONS <n>" and "STACK_LOW <the lowest SP seen, as an offset>".
// Exit status: 0 the program ended through DOS; 2 a non-8086 instruction;
// 3 it waited for a key that will never come, or ran too long; 4 anything else.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "opcode8086.h"

extern "C" {
#include <x86emu.h>
}

namespace {

constexpr unsigned SEGMENT = 0x1000;  // where the PSP and the program go
constexpr unsigned TICK_EVERY = 5000; // instructions per timer tick: a fast 8088
constexpr uint64_t LIMIT = 20000000;  // instructions before the run counts as hung
constexpr unsigned BDA = 0x400;
constexpr unsigned UART_BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8}; // COM1..COM4, as a PC's BIOS finds them

constexpr uint32_t TICKS_A_DAY = 0x1800B0; // the count the BIOS resets to 0 at midnight

enum class Serial { ok, timeout, stuck, absent };
enum class Clock { ticking, midnight, stalled };
enum class Loader { dos3, dos2, fffe };

struct Machine {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 20);
    Serial serial = Serial::ok;
    Clock clock = Clock::ticking;
    bool scramble = false;
    unsigned ticks = 0; // ticks that have passed
    std::deque<unsigned> keys;
    bool keyboard = true;
    bool dos1 = false;
    unsigned block = 0x10000; // bytes the program owns from its PSP on
    Loader loader = Loader::dos3;
    unsigned stack_low = 0x10000;
    bool outside = false; // a write past the block was logged
    int status = 4;       // until the program ends properly
    uint64_t instructions = 0;
    std::string last_in; // for folding repeated port reads
    unsigned repeats = 0;
};

Machine machine;

void flush_in()
{
    if (machine.repeats > 1)
        std::printf("%s x%u\n", machine.last_in.c_str(), machine.repeats);
    else if (machine.repeats == 1)
        std::printf("%s\n", machine.last_in.c_str());
    machine.repeats = 0;
    machine.last_in.clear();
}

void log_line(const char *text)
{
    flush_in();
    std::printf("%s\n", text);
}

unsigned linear(unsigned seg, unsigned off)
{
    return ((seg << 4) + (off & 0xFFFF)) & 0xFFFFF;
}

unsigned word_at(unsigned addr)
{
    return machine.mem[addr] | machine.mem[(addr + 1) & 0xFFFFF] << 8;
}

void set_word(unsigned addr, unsigned v)
{
    machine.mem[addr] = static_cast<uint8_t>(v);
    machine.mem[addr + 1] = static_cast<uint8_t>(v >> 8);
}

// The UART, as far as a primer uses it: the line status register answers.
unsigned port_in(unsigned port)
{
    for (unsigned base : UART_BASES) {
        if (port == base + 5)
            return machine.serial == Serial::stuck ? 0x20 : 0x60; // THRE, and TEMT unless stuck
    }
    return 0xFF; // nothing there
}

unsigned memio(x86emu_t *, u32 addr, u32 *val, unsigned type)
{
    unsigned bytes = (type & 0xFF) == X86EMU_MEMIO_16 ? 2 : (type & 0xFF) == X86EMU_MEMIO_32 ? 4 : 1;
    switch (type & ~0xFFu) {
    case X86EMU_MEMIO_I: {
        char text[32];
        std::snprintf(text, sizeof text, "IN %04X", addr & 0xFFFF);
        if (machine.last_in != text) {
            flush_in();
            machine.last_in = text;
        }
        machine.repeats++;
        *val = port_in(addr & 0xFFFF);
        return 0;
    }
    case X86EMU_MEMIO_O: {
        char text[32];
        std::snprintf(text, sizeof text, "OUT %04X %02X", addr & 0xFFFF, *val & 0xFF);
        log_line(text);
        return 0;
    }
    case X86EMU_MEMIO_W:
        for (unsigned i = 0; i < bytes; i++) {
            unsigned at = (addr + i) & 0xFFFFF, offset = at - (SEGMENT << 4);
            if (!machine.outside && offset >= machine.block && offset < 0x10000) {
                char text[32];
                std::snprintf(text, sizeof text, "OUTSIDE %04X", offset);
                log_line(text);
                machine.outside = true;
            }
            machine.mem[at] = static_cast<uint8_t>(*val >> (8 * i));
        }
        return 0;
    default: // read or fetch
        *val = 0;
        for (unsigned i = 0; i < bytes; i++)
            *val |= static_cast<u32>(machine.mem[(addr + i) & 0xFFFFF]) << (8 * i);
        return 0;
    }
}

uint32_t tick_count()
{
    return word_at(BDA + 0x6C) | static_cast<uint32_t>(word_at(BDA + 0x6E)) << 16;
}

void set_tick_count(uint32_t count)
{
    set_word(BDA + 0x6C, count & 0xFFFF);
    set_word(BDA + 0x6E, count >> 16);
}

// The timer interrupt's work on the BIOS data area.
void tick()
{
    if (machine.clock == Clock::stalled)
        return;
    machine.ticks++;
    uint32_t count = tick_count() + 1;
    if (count >= TICKS_A_DAY) {
        count = 0;
        machine.mem[BDA + 0x70] = 1; // midnight passed: DOS advances its date when it reads the clock
    }
    set_tick_count(count);
}

int code(x86emu_t *emu)
{
    if (++machine.instructions % TICK_EVERY == 0)
        tick();
    if (machine.instructions > LIMIT) {
        log_line("HUNG");
        machine.status = 3;
        return 1;
    }
    unsigned sp = emu->x86.R_SP == 0 ? 0x10000 : emu->x86.R_SP; // 0: the top of the segment, nothing on it
    if (sp < machine.stack_low)
        machine.stack_low = sp;
    unsigned addr = linear(emu->x86.R_CS, emu->x86.R_IP);
    if (const char *why = not_8086(machine.mem.data(), addr)) {
        char text[160];
        std::snprintf(text, sizeof text, "NOT8086 %04X:%04X %02X %02X %02X: %s", emu->x86.R_CS, emu->x86.R_IP,
                      machine.mem[addr], machine.mem[addr + 1], machine.mem[addr + 2], why);
        log_line(text);
        machine.status = 2;
        return 1;
    }
    return 0;
}

void set_carry(x86emu_t *emu, bool on)
{
    if (on)
        emu->x86.R_FLG |= F_CF;
    else
        emu->x86.R_FLG &= ~static_cast<u32>(F_CF);
}

void stop(x86emu_t *emu, int status)
{
    machine.status = status;
    x86emu_stop(emu);
}

int bios_video(x86emu_t *emu)
{
    auto &r = emu->x86;
    switch (r.R_AH) {
    case 0x03: // read cursor position
        r.R_DX = 0;
        r.R_CX = 0x0607;
        break;
    case 0x0F: // video mode
        r.R_AX = 0x5003;
        r.R_BH = 0;
        break;
    default: break;
    }
    return 1;
}

int bios_serial(x86emu_t *emu)
{
    auto &r = emu->x86;
    bool fails = machine.serial == Serial::timeout || machine.serial == Serial::absent;
    if (r.R_AH == 0x00 || r.R_AH == 0x03) // initialise, status: line status, modem status
        r.R_AX = fails ? 0x8000 : 0x6030;
    else if (r.R_AH == 0x01) // send: line status in AH, AL kept
        r.R_AH = fails ? 0x80 : machine.serial == Serial::stuck ? 0x20 : 0x60;
    else
        r.R_AH = 0x80;
    return 1;
}

int bios_keyboard(x86emu_t *emu)
{
    auto &r = emu->x86;
    if (!machine.keyboard) {
        set_carry(emu, true); // no such service
        return 1;
    }
    if (r.R_AH != 0x00 && r.R_AH != 0x10) {
        log_line("KEYBOARD function not modelled");
        stop(emu, 4);
        return 1;
    }
    if (machine.keys.empty()) {
        log_line("WAIT 16");
        stop(emu, 3);
        return 1;
    }
    r.R_AX = static_cast<u16>(machine.keys.front());
    machine.keys.pop_front();
    return 1;
}

int dos(x86emu_t *emu)
{
    auto &r = emu->x86;
    char text[64];
    if (machine.dos1 && (r.R_AH == 0x40 || r.R_AH == 0x4C)) {
        r.R_AL = 0; // what DOS 1.x answers for a function it does not have
        return 1;
    }
    switch (r.R_AH) {
    case 0x40: { // write to file or device
        std::string line = "WRITE " + std::to_string(r.R_BX) + " ";
        for (unsigned i = 0; i < r.R_CX; i++) {
            std::snprintf(text, sizeof text, "%02X", machine.mem[linear(r.R_DS, r.R_DX + i)]);
            line += text;
        }
        log_line(line.c_str());
        if (r.R_CX == 0)
            log_line("ZERO-LENGTH WRITE");
        r.R_AX = r.R_CX;
        set_carry(emu, false);
        return 1;
    }
    case 0x4C: // terminate with return code
        std::snprintf(text, sizeof text, "EXIT %u", r.R_AL);
        log_line(text);
        stop(emu, 0);
        return 1;
    default:
        std::snprintf(text, sizeof text, "DOS function %02X not modelled", r.R_AH);
        log_line(text);
        stop(emu, 4);
        return 1;
    }
}

int intr(x86emu_t *emu, u8 num, unsigned type)
{
    auto &r = emu->x86;
    char text[96];
    if ((type & 0xFF) != INTR_TYPE_SOFT) {
        std::snprintf(text, sizeof text, "FAULT %02X at %04X:%04X", num, r.R_CS, r.R_IP);
        log_line(text);
        stop(emu, num == 6 ? 2 : 4); // 6: invalid opcode
        return 1;
    }
    std::snprintf(text, sizeof text, "INT %02X AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X", num,
                  r.R_AX, r.R_BX, r.R_CX, r.R_DX, r.R_SI, r.R_DI, r.R_BP);
    log_line(text);
    // clang-format off
    switch (num) {
    case 0x10: bios_video(emu); break;
    case 0x14: bios_serial(emu); break;
    case 0x16: bios_keyboard(emu); break;
    case 0x21: dos(emu); break;
    case 0x20: log_line("EXIT 0"); stop(emu, 0); return 1;
    default: log_line("interrupt not modelled"); stop(emu, 4); return 1;
    }
    // clang-format on
    if (machine.scramble) {
        r.R_BP = 0xDEAD;
        r.R_SI = 0x5A5A;
        r.R_DI = 0xA5A5;
        x86emu_set_seg_register(emu, r.R_DS_SEL, 0x2345);
        x86emu_set_seg_register(emu, r.R_ES_SEL, 0x3456);
        r.R_FLG |= F_DF;
    }
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: gate86 [--serial ok|timeout|stuck|absent] [--clock ticking|midnight|stalled]"
                         " [--scramble] [--keys W,W..|--no-keyboard] [--dos 1|2]"
                         " [--memory BYTES --loader dos3|dos2|fffe] [--sp HEX] [--tail TEXT] FILE.COM\n");
    return 4;
}

// The value an option's word names, from its table; false for a word not in it.
template <typename T>
bool choose(const std::string &word, std::initializer_list<std::pair<const char *, T>> table, T *value)
{
    for (const auto &entry : table)
        if (word == entry.first) {
            *value = entry.second;
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    std::string tail, file;
    long given_sp = -1; // --sp
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--serial" && i + 1 < argc) {
            if (!choose(argv[++i],
                        {{"ok", Serial::ok},
                         {"timeout", Serial::timeout},
                         {"stuck", Serial::stuck},
                         {"absent", Serial::absent}},
                        &machine.serial))
                return usage();
        } else if (a == "--clock" && i + 1 < argc) {
            if (!choose(
                    argv[++i],
                    {{"ticking", Clock::ticking}, {"midnight", Clock::midnight}, {"stalled", Clock::stalled}},
                    &machine.clock))
                return usage();
        } else if (a == "--scramble") {
            machine.scramble = true;
        } else if (a == "--keys" && i + 1 < argc) {
            for (char *p = argv[++i]; *p;) {
                machine.keys.push_back(static_cast<unsigned>(std::strtoul(p, &p, 16)));
                if (*p == ',')
                    p++;
            }
        } else if (a == "--no-keyboard") {
            machine.keyboard = false;
        } else if (a == "--dos" && i + 1 < argc) {
            if (!choose(argv[++i], {{"1", true}, {"2", false}}, &machine.dos1))
                return usage();
        } else if (a == "--memory" && i + 1 < argc) {
            machine.block = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0)) & ~15u;
            if (machine.block < 0x200 || machine.block >= 0x10000)
                return usage();
        } else if (a == "--loader" && i + 1 < argc) {
            if (!choose(argv[++i], {{"dos3", Loader::dos3}, {"dos2", Loader::dos2}, {"fffe", Loader::fffe}},
                        &machine.loader))
                return usage();
        } else if (a == "--sp" && i + 1 < argc) {
            given_sp = static_cast<long>(std::strtoul(argv[++i], nullptr, 16) & 0xFFFF);
        } else if (a == "--tail" && i + 1 < argc) {
            tail = argv[++i];
        } else if (file.empty() && a[0] != '-') {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.empty() || tail.size() > 126)
        return usage();

    FILE *f = std::fopen(file.c_str(), "rb");
    if (!f) {
        std::perror(file.c_str());
        return 4;
    }
    unsigned base = SEGMENT << 4;
    size_t size = std::fread(&machine.mem[base + 0x100], 1, 0xFF00 - 0x100, f);
    std::fclose(f);
    if (0x100 + size > machine.block) {
        std::fprintf(stderr, "%s does not fit in %u bytes: DOS would not load it\n", file.c_str(),
                     machine.block);
        return 4;
    }

    // The PSP: INT 20h at offset 0, the top of memory, the command tail.
    machine.mem[base] = 0xCD;
    machine.mem[base + 1] = 0x20;
    set_word(base + 2, machine.block < 0x10000 ? SEGMENT + machine.block / 16 : 0xA000);
    machine.mem[base + 0x80] = static_cast<uint8_t>(tail.size());
    std::memcpy(&machine.mem[base + 0x81], tail.data(), tail.size());
    machine.mem[base + 0x81 + tail.size()] = 0x0D;
    // Fill what lies past the image, the stack too, as DOS does not clear it.
    std::memset(&machine.mem[base + 0x100 + size], 0xA5, 0xFFFE - 0x100 - size);
    unsigned sp = machine.block >= 0x10000 || machine.loader == Loader::fffe ? 0xFFFE
                  : machine.loader == Loader::dos3                           ? machine.block - 2
                                                                             : machine.block - 0x101;
    if (given_sp >= 0)
        sp = static_cast<unsigned>(given_sp);
    else
        set_word(base + sp, 0); // a near return from the program reaches INT 20h

    // The BIOS data area: two UARTs, 80x25 colour text on page 0.
    bool uarts = machine.serial != Serial::absent;
    for (unsigned i = 0; i < 4; i++)
        set_word(BDA + 2 * i, uarts ? UART_BASES[i] : 0);
    set_word(BDA + 0x4A, 80);
    machine.mem[BDA + 0x62] = 0;
    machine.mem[BDA + 0x84] = 24;
    set_tick_count(machine.clock == Clock::midnight ? TICKS_A_DAY - 1 : 0x1234);

    x86emu_t *emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    x86emu_set_memio_handler(emu, memio);
    x86emu_set_code_handler(emu, code);
    x86emu_set_intr_handler(emu, intr);
    for (auto *seg : {emu->x86.R_CS_SEL, emu->x86.R_DS_SEL, emu->x86.R_ES_SEL, emu->x86.R_SS_SEL})
        x86emu_set_seg_register(emu, seg, SEGMENT);
    emu->x86.R_IP = 0x100;
    emu->x86.R_SP = static_cast<u16>(sp);
    emu->x86.R_AX = 0;
    for (auto *reg :
         {&emu->x86.R_BX, &emu->x86.R_CX, &emu->x86.R_DX, &emu->x86.R_SI, &emu->x86.R_DI, &emu->x86.R_BP})
        *reg = 0x7777;       // what DOS leaves there is not the program's to rely on
    emu->x86.R_FLG = 0x0202; // interrupts on
    emu->max_instr = LIMIT + 1;
    x86emu_run(emu, X86EMU_RUN_MAX_INSTR);
    x86emu_done(emu);

    flush_in();
    std::printf("TICKS %u\nMIDNIGHT %u\nINSTRUCTIONS %llu\nSTACK_LOW %u\n", machine.ticks,
                machine.mem[BDA + 0x70], static_cast<unsigned long long>(machine.instructions),
                machine.stack_low);
    return machine.status;
}
