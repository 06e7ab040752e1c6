// The line PORTPRIME_VERBOSE asks for, one per port a run looks at: the program, the port, its device and what became of it.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "verbose.h"
#include "remote.h"

#include <cstdlib>

namespace front {

bool verbose()
{
    // Read once; a plain flag rather than a local static, whose guard would
    // bring the C++ runtime's locking into programs that have none.
    static int wanted = -1;
    if (wanted < 0) {
        const char *v = std::getenv("PORTPRIME_VERBOSE");
        wanted = v != nullptr && *v != '\0' && !(v[0] == '0' && v[1] == '\0') ? 1 : 0;
    }
    return wanted == 1;
}

// printf-style, for the C library's formatter (the layers' format()).
void refuse(backend::PortStory *story, const char *format, ...) // NOLINT(cert-dcl50-cpp)
{
    va_list args;
    va_start(args, format);
    backend::format(story->refused, sizeof story->refused, format, args);
    va_end(args);
}

} // namespace front

namespace verbose {
namespace {

// Appends to a line, cutting it short rather than overrunning it.
struct Line {
    char text[1024];
    size_t len = 0;

    // NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, as refuse
    void add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (len >= sizeof text - 1)
            return;
        va_list args;
        va_start(args, format);
        int n = backend::format(text + len, sizeof text - len, format, args);
        va_end(args);
        if (n > 0)
            len = len + static_cast<size_t>(n) < sizeof text - 1 ? len + static_cast<size_t>(n)
                                                                 : sizeof text - 1;
    }
};

// "<program>: COM1 /dev/serial/by-id/usb-x -> /dev/ttyUSB0: "
void head(Line &line, int port, const backend::PortStory &story)
{
    line.add("%s: COM%d", backend::program_name(), port + 1);
    if (story.given[0] != '\0')
        line.add(" %s", story.given);
    if (story.device[0] != '\0')
        line.add(" -> %s", story.device);
    line.add(": ");
}

// How many bytes from p[0] make one UTF-8 character (a lead and its
// continuation bytes, shortest form, to U+10FFFF), with its code point in
// *cp; 0 where they make none.
size_t utf8_char(const unsigned char *p, size_t left, unsigned long *cp)
{
    unsigned char lead = p[0];
    size_t need = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
    if (need == 0 || need > left)
        return 0;
    unsigned long v = lead & (0x7Fu >> need);
    for (size_t i = 1; i < need; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (p[i] & 0x3Fu);
    }
    static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[need] || v > 0x10FFFF)
        return 0;
    *cp = v;
    return need;
}

// One line, whatever the names in it hold: a control character, C0 or C1 (a
// newline in a device's path, a CSI in a process's name, in UTF-8 or as its
// raw byte) is written as \xNN, byte by byte, so that no name can end the
// line, forge another or command the terminal that shows it. Printable
// UTF-8 passes as it is.
void write_line(const Line &line)
{
    char out[sizeof line.text * 4 + 1];
    size_t n = 0;
    const auto *text = reinterpret_cast<const unsigned char *>(line.text);
    for (size_t i = 0; i < line.len;) {
        unsigned char c = text[i];
        unsigned long cp = 0;
        size_t len = c >= 0x80 ? utf8_char(text + i, line.len - i, &cp) : 1;
        // C1 is U+0080..U+009F in UTF-8, or one of the bytes 80h..9Fh standing alone.
        bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && (len > 0 ? cp <= 0x9F : c <= 0x9F));
        if (len == 0)
            len = 1; // a byte of no character: shown as it is unless a C1 control
        for (size_t k = 0; k < len; k++, i++) {
            if (!control) {
                out[n++] = static_cast<char>(text[i]);
                continue;
            }
            static const char hex[] = "0123456789abcdef";
            out[n++] = '\\';
            out[n++] = 'x';
            out[n++] = hex[text[i] >> 4];
            out[n++] = hex[text[i] & 0x0F];
        }
    }
    out[n++] = '\n';
    backend::write_diagnostic(out, n);
}

} // namespace

void left_alone(int port, const backend::PortStory &story)
{
    Line line;
    head(line, port, story);
    line.add("left alone: %s", story.refused[0] != '\0' ? story.refused : "refused");
    write_line(line);
}

void primed(int port, const backend::PortStory &story, const Outcome &outcome)
{
    Line line;
    head(line, port, story);
    line.add("primed: ");
    if (outcome.remote == remote::RAW)
        line.add("line settings left to the server");
    else if (!outcome.set)
        line.add("line left as it was");
    else if (!outcome.set_ok)
        line.add("the settings could not be applied");
    else {
        bios::LineSettings s = bios::line_settings(outcome.param);
        const char *parity = s.parity == 'N' ? "no parity" : s.parity == 'O' ? "odd parity" : "even parity";
        line.add("%u baud, %s, %u stop bit%s, %u data bits", s.baud, parity, s.stop_bits,
                 s.stop_bits > 1 ? "s" : "", s.data_bits);
        if (outcome.remote == remote::RFC2217)
            line.add(", acknowledged by the server");
    }
    if (outcome.sends == 0)
        line.add("; nothing sent");
    else if (outcome.remote != remote::LOCAL && outcome.sends == 1)
        line.add(outcome.sent == 1 ? "; the byte 0x%02X handed over"
                                   : "; the byte 0x%02X could not be handed over",
                 outcome.last_byte);
    else if (outcome.sends == 1)
        line.add(outcome.sent == 1 ? "; the byte 0x%02X left within 1 s"
                                   : "; the byte 0x%02X did not leave within 1 s",
                 outcome.last_byte);
    else
        line.add("; %d of %d bytes left within 1 s each", outcome.sent, outcome.sends);
    if (story.note[0] != '\0')
        line.add("; %s", story.note);
    write_line(line);
}

} // namespace verbose
