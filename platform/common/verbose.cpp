// The line PORTPRIME_VERBOSE asks for, one per port a run looks at: the program, the port, its device and what became of it.
#include "verbose.h"

#include <cstdlib>

namespace backend {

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
void refuse(PortStory *story, const char *format, ...) // NOLINT(cert-dcl50-cpp)
{
    va_list args;
    va_start(args, format);
    backend::format(story->refused, sizeof story->refused, format, args);
    va_end(args);
}

} // namespace backend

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

// One line, whatever the names in it hold: a control character (a newline in
// a device's path or a process's name) is written as \xNN, so that no name
// can end the line or forge another.
void send(const Line &line)
{
    char out[sizeof line.text * 4 + 1];
    size_t n = 0;
    for (size_t i = 0; i < line.len; i++) {
        auto c = static_cast<unsigned char>(line.text[i]);
        if (c >= 0x20 && c != 0x7F) {
            out[n++] = static_cast<char>(c);
            continue;
        }
        static const char hex[] = "0123456789abcdef";
        out[n++] = '\\';
        out[n++] = 'x';
        out[n++] = hex[c >> 4];
        out[n++] = hex[c & 0x0F];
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
    send(line);
}

void primed(int port, const backend::PortStory &story, const Outcome &outcome)
{
    Line line;
    head(line, port, story);
    line.add("primed: ");
    if (!outcome.set)
        line.add("line left as it was");
    else if (!outcome.set_ok)
        line.add("the settings could not be applied");
    else {
        bios::LineSettings s = bios::line_settings(outcome.param);
        const char *parity = s.parity == 'N' ? "no parity" : s.parity == 'O' ? "odd parity" : "even parity";
        line.add("%u baud, %s, %u stop bit%s, %u data bits", s.baud, parity, s.stop_bits,
                 s.stop_bits > 1 ? "s" : "", s.data_bits);
    }
    if (outcome.sends == 0)
        line.add("; nothing sent");
    else if (outcome.sends == 1)
        line.add(outcome.sent == 1 ? "; the byte 0x%02X left within 1 s"
                                   : "; the byte 0x%02X did not leave within 1 s",
                 outcome.last_byte);
    else
        line.add("; %d of %d bytes left within 1 s each", outcome.sent, outcome.sends);
    send(line);
}

} // namespace verbose
