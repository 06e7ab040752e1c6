// A remote port's run over the OS's TCP (backend.h): the URL, the host's address, the Telnet negotiation, the byte, the close.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "remote.h"

#include <cstdarg>

namespace remote {
namespace {

// How long a raw port is watched for a server that refuses its client (it
// says why and closes as soon as it accepts) before the byte goes.
constexpr int REFUSAL_WAIT_MS = 200;

// Once the byte has gone to the server, the far line is given time to send
// it before the connection ends, as a server may flush or put back its line
// as soon as its client leaves (ser2net does). Over RFC 2217 the server is
// first asked for its speed, which it answers once it has read all that came
// before (within QUERY_MS); then LINGER_MS, ten times a frame at 9600 baud
// and the server's own queue, before the sending side is shut.
constexpr int QUERY_MS = 500;
constexpr int LINGER_MS = 20;

// How long a Telnet server's first words are listened for (open_telnet).
constexpr int LISTEN_MS = 100;
constexpr int QUIET_MS = 10;

bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}
bool hex(char c)
{
    return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// printf into a buffer of the caller's, cut short rather than overrun.
void put(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void put(char *out, size_t size, const char *format, ...) // NOLINT(cert-dcl50-cpp): printf-style
{
    va_list args;
    va_start(args, format);
    backend::format(out, size, format, args);
    va_end(args);
}

// Whether text starts with the scheme (in any case, as URLs take it) and its "://".
bool starts(const char *text, const char *prefix, const char **rest)
{
    size_t i = 0;
    for (; prefix[i] != '\0'; i++)
        if (lower(text[i]) != prefix[i])
            return false;
    *rest = text + i;
    return true;
}

// The name's first address in the hosts file's text: "address name..." lines, # to their end a comment.
bool from_hosts(const char *name, const char *hosts, char *address, size_t size)
{
    for (const char *line = hosts; *line != '\0';) {
        const char *end = line;
        while (*end != '\0' && *end != '\n' && *end != '#')
            end++;
        const char *p = line;
        char first[64];
        size_t first_len = 0;
        bool named = false;
        for (int field = 0; p < end; field++) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
                p++;
            const char *word = p;
            while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
                p++;
            auto len = static_cast<size_t>(p - word);
            if (len == 0)
                break;
            if (field == 0) {
                first_len = len < sizeof first ? len : 0;
                for (size_t k = 0; k < first_len; k++)
                    first[k] = word[k];
                continue;
            }
            size_t k = 0;
            while (k < len && name[k] != '\0' && lower(name[k]) == lower(word[k]))
                k++;
            named = named || (k == len && name[k] == '\0');
        }
        if (named && first_len > 0 && first_len < size) {
            for (size_t k = 0; k < first_len; k++)
                address[k] = first[k];
            address[first_len] = '\0';
            return true;
        }
        while (*end != '\0' && *end != '\n')
            end++;
        line = *end == '\n' ? end + 1 : end;
    }
    return false;
}

bool has_colon(const char *text)
{
    while (*text != '\0' && *text != ':')
        text++;
    return *text == ':';
}

// Reads what the server sends, answering its requests, until done() or the
// server closes or the time is up; replies are owed only while we still send.
void pump(Link &link, int64_t until, bool answer, bool (*done)(const telnet::Reader &))
{
    unsigned char buf[512];
    telnet::Reader &r = link.reader;
    while (!done(r) && !link.server_closed) {
        long n = backend::net_receive(link.sock, buf, sizeof buf, until);
        if (n <= 0) {
            link.server_closed = n == 0;
            return;
        }
        for (size_t i = 0; i < static_cast<size_t>(n);) {
            if (link.scheme == RAW) { // raw bytes are the far line's, or the server's words
                for (; i < static_cast<size_t>(n) && r.said_len < sizeof r.said; i++)
                    r.said[r.said_len++] = static_cast<char>(buf[i]);
                break;
            }
            i += telnet::feed(r, buf + i, static_cast<size_t>(n) - i);
            if (answer && r.reply_len > 0)
                backend::net_send(link.sock, r.reply, r.reply_len, until);
            r.reply_len = 0;
        }
    }
}

// What pump waits for.
bool never(const telnet::Reader &)
{
    return false;
}
bool com_port_answered(const telnet::Reader &r)
{
    return r.com_port != telnet::ASKED;
}
bool speed_answered(const telnet::Reader &r)
{
    return r.acked[telnet::SET_BAUDRATE];
}
bool all_answered(const telnet::Reader &r)
{
    bool every = r.binary != telnet::ASKED;
    for (bool a : r.acked)
        every = every && a;
    return every;
}

// Why the server's answers end the run: it closed (a port in use says why
// first) before it did what was waited for, or the time ran out (late).
void unanswered(Link &link, backend::PortStory *story, const char *before, const char *late)
{
    link.failed = true;
    telnet::Reader &r = link.reader;
    size_t n = r.said_len;
    while (n > 0 && (r.said[n - 1] == '\r' || r.said[n - 1] == '\n' || r.said[n - 1] == ' '))
        n--;
    if (link.server_closed && n > 0)
        front::refuse(story, "in use: the server said \"%.*s\" and closed the connection",
                      static_cast<int>(n), r.said);
    else if (link.server_closed)
        front::refuse(story, "the server closed the connection before it %s", before);
    else
        front::refuse(story, "%s", late);
}

// "no answer from HOST:PORT within 2 s"
void no_answer(Link &link, backend::PortStory *story, const char *before)
{
    char late[128];
    put(late, sizeof late, "no answer from %s within %d s", link.where, BOUND_MS / 1000);
    unanswered(link, story, before, late);
}

// What the codes of the named settings stand for (RFC 2217), each table
// ended by the name of any other code.
const char *const PARITIES[] = {"parity 0",    "no parity",    "odd parity",       "even parity",
                                "mark parity", "space parity", "an unknown parity"};
const char *const STOP_SIZES[] = {"stop size 0", "1 stop bit", "2 stop bits", "1.5 stop bits",
                                  "an unknown stop size"};
const char *const CONTROLS[] = {"flow control 0", "no flow control", "XON/XOFF flow control",
                                "hardware flow control", "an unknown flow control"};
struct Names {
    const char *const *name;
    unsigned long others; // the index of the name for any other code
};
const Names NAMES[] = {{PARITIES, 6}, {STOP_SIZES, 4}, {CONTROLS, 4}}; // SET_PARITY on

// The first setting the server did not make as asked, told; false if none.
bool disagreed(const telnet::Reader &r, const unsigned long *want, backend::PortStory *story)
{
    using namespace telnet;
    const unsigned long *got = r.value;
    if (got[SET_BAUDRATE] != want[SET_BAUDRATE])
        front::refuse(story, "the server set %lu baud, not %lu", got[SET_BAUDRATE], want[SET_BAUDRATE]);
    else if (got[SET_DATASIZE] != want[SET_DATASIZE])
        front::refuse(story, "the server set %lu data bits, not %lu", got[SET_DATASIZE], want[SET_DATASIZE]);
    else {
        for (int k = SET_PARITY; k < SETTINGS; k++) {
            const Names &n = NAMES[k - SET_PARITY];
            if (got[k] != want[k]) {
                front::refuse(story, "the server set %s, not %s",
                              n.name[got[k] < n.others ? got[k] : n.others],
                              n.name[want[k] < n.others ? want[k] : n.others]);
                return true;
            }
        }
        return false;
    }
    return true;
}

// The server's first words, heard before anything is sent: a Telnet server
// speaks first, and a busy ser2net says why and closes at once. What a client
// sent before would be left unread, and the close then a reset, which can
// lose those words. Until the server has been quiet QUIET_MS (or LISTEN_MS
// passed unheard); then the offers go, with the answers owed so far.
void open_telnet(Link &link)
{
    using namespace telnet;
    static const unsigned char offer[] = {IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, COM_PORT};
    unsigned char out[sizeof offer + sizeof link.reader.reply];
    unsigned char buf[512];
    Reader &r = link.reader;
    int64_t until = backend::now_ms() + LISTEN_MS;
    until = until < link.deadline ? until : link.deadline;
    for (bool heard = false; !link.server_closed;) {
        int64_t quiet = heard ? backend::now_ms() + QUIET_MS : until;
        long n = backend::net_receive(link.sock, buf, sizeof buf, quiet < until ? quiet : until);
        if (n <= 0) {
            link.server_closed = n == 0;
            break;
        }
        heard = true;
        for (size_t i = 0; i < static_cast<size_t>(n);) {
            i += feed(r, buf + i, static_cast<size_t>(n) - i);
            if (r.reply_len + 3 > sizeof r.reply) { // more owed than kept: a server that floods already
                backend::net_send(link.sock, r.reply, r.reply_len, link.deadline);
                r.reply_len = 0;
            }
        }
    }
    for (size_t k = 0; k < sizeof offer + r.reply_len; k++)
        out[k] = k < sizeof offer ? offer[k] : r.reply[k - sizeof offer];
    if (!link.server_closed)
        backend::net_send(link.sock, out, sizeof offer + r.reply_len, link.deadline);
    r.reply_len = 0;
}

} // namespace

bool is_url(const char *value)
{
    if (!letter(value[0]))
        return false;
    size_t i = 1;
    while (letter(value[i]) || digit(value[i]) || value[i] == '+' || value[i] == '-' || value[i] == '.')
        i++;
    return value[i] == ':' && value[i + 1] == '/' && value[i + 2] == '/';
}

bool parse_url(const char *text, Url *url, const char **why)
{
    const char *p = nullptr;
    if (starts(text, "rfc2217://", &p))
        url->scheme = RFC2217;
    else if (starts(text, "socket://", &p))
        url->scheme = RAW;
    else {
        *why = "the scheme is neither rfc2217:// nor socket://";
        return false;
    }
    size_t n = 0;
    url->ipv6 = *p == '[';
    if (url->ipv6) {
        for (p++; *p != ']' && (hex(*p) || *p == ':' || *p == '.') && n < sizeof url->host - 1; p++)
            url->host[n++] = *p;
        if (*p != ']') {
            *why = "an IPv6 address not ended by ]";
            return false;
        }
        p++;
    } else {
        for (; (letter(*p) || digit(*p) || *p == '-' || *p == '.' || *p == '_') && n < sizeof url->host - 1;
             p++)
            url->host[n++] = *p;
    }
    url->host[n] = '\0';
    if (n == sizeof url->host - 1 &&
        (letter(*p) || digit(*p) || *p == '-' || *p == '.' || *p == '_' || hex(*p))) {
        *why = "a host longer than any host's name (253 characters)";
        return false;
    }
    if (n == 0) {
        *why = "no host";
        return false;
    }
    if (*p != ':' || !digit(p[1])) {
        *why = *p == '\0' || (*p == ':' && p[1] == '\0') ? "no port" : "junk after the host";
        return false;
    }
    unsigned long port = 0;
    for (p++; digit(*p); p++)
        port = port > 65535 ? port : port * 10 + static_cast<unsigned long>(*p - '0');
    if (port == 0 || port > 65535) {
        *why = "the port is not 1 to 65535";
        return false;
    }
    if (*p != '\0') {
        *why = "junk after the port";
        return false;
    }
    url->port = static_cast<unsigned>(port);
    return true;
}

bool resolve(const Url &url, char *address, size_t size, backend::NetAddress *to, bool *named)
{
    *named = false;
    if (url.ipv6 || backend::net_address(url.host, false, to)) {
        put(address, size, "%s", url.host);
        return !url.ipv6 || backend::net_address(url.host, true, to);
    }
    static char hosts[65536]; // off the stack, and read only for a host by name
    backend::read_hosts(hosts, sizeof hosts);
    *named = true;
    return from_hosts(url.host, hosts, address, size) &&
           backend::net_address(address, has_colon(address), to);
}

backend::Port open(Link &link, const char *text, backend::PortStory *story)
{
    put(story->given, sizeof story->given, "%s", text);
    Url url = {};
    const char *why = nullptr;
    if (!parse_url(text, &url, &why)) {
        front::refuse(story, "not a port URL: %s", why);
        return backend::NO_PORT;
    }
    char address[64];
    backend::NetAddress to = {};
    bool named = false;
    if (!resolve(url, address, sizeof address, &to, &named)) {
        front::refuse(story,
                      url.ipv6 ? "not a port URL: [%s] is not an IPv6 address"
                               : "%s is not an address, nor a name in the hosts file",
                      url.host);
        return backend::NO_PORT;
    }
    put(link.where, sizeof link.where, to.ipv6 ? "[%s]:%u" : "%s:%u", address, url.port);
    if (named)
        put(story->device, sizeof story->device, "%s", link.where);
    link.deadline = backend::now_ms() + BOUND_MS;
    backend::NetFailure failure = backend::NET_OTHER;
    const char *os_text = "";
    link.sock = backend::net_connect(to, url.port, link.deadline, &failure, &os_text);
    if (link.sock == backend::NO_PORT) {
        if (failure == backend::NET_REFUSED)
            front::refuse(story, "connection refused");
        else if (failure == backend::NET_NO_ANSWER)
            front::refuse(story, "no answer from %s within %d s", link.where, BOUND_MS / 1000);
        else
            front::refuse(story, "cannot connect to %s: %s", link.where, os_text);
        return backend::NO_PORT;
    }
    link.scheme = url.scheme;
    if (link.scheme == RFC2217)
        open_telnet(link);
    return link.sock;
}

bool set_line(Link &link, unsigned char param, backend::PortStory *story)
{
    using namespace telnet;
    Reader &r = link.reader;
    if (link.scheme == RAW) {
        int64_t watch = backend::now_ms() + REFUSAL_WAIT_MS;
        pump(link, watch < link.deadline ? watch : link.deadline, false, never);
        if (link.server_closed)
            no_answer(link, story, "took the port");
        return !link.failed;
    }
    if (link.failed)
        return false;
    pump(link, link.deadline, true, com_port_answered);
    if (r.com_port == ASKED) {
        no_answer(link, story, "answered");
        return false;
    }
    if (r.com_port == REFUSED) {
        link.failed = true;
        front::refuse(story, "the server does not take RFC 2217 (it refused the Com Port option)");
        return false;
    }
    bios::LineSettings s = bios::line_settings(param);
    const unsigned long want[SETTINGS] = {s.baud, s.data_bits,
                                          static_cast<unsigned long>(s.parity == 'N'   ? PARITY_NONE
                                                                     : s.parity == 'O' ? PARITY_ODD
                                                                                       : PARITY_EVEN),
                                          s.stop_bits == 2 ? STOPSIZE_2 : STOPSIZE_1, CONTROL_NONE};
    unsigned char asked[SETTINGS * 14];
    size_t n = 0;
    for (int k = 0; k < SETTINGS; k++)
        n += put_setting(asked + n, static_cast<Setting>(k), want[k]);
    if (!backend::net_send(link.sock, asked, n, link.deadline)) {
        // Failed before its time: the server has gone, maybe having said why in what is still unread.
        if (backend::now_ms() < link.deadline) {
            pump(link, link.deadline, false, never);
            link.server_closed = true;
        }
        no_answer(link, story, "took the settings");
        return false;
    }
    pump(link, link.deadline, true, all_answered);
    if (!all_answered(r)) {
        static const char *const names[SETTINGS] = {"baud rate", "data size", "parity", "stop size",
                                                    "flow control"};
        char late[192];
        size_t at = 0;
        const char *sep = " the ";
        put(late, sizeof late, "%s did not acknowledge", link.where);
        for (int k = 0; k <= SETTINGS; k++) {
            while (late[at] != '\0')
                at++;
            if (k < SETTINGS && !r.acked[k]) {
                put(late + at, sizeof late - at, "%s%s", sep, names[k]);
                sep = ", the ";
            } else if (k == SETTINGS)
                put(late + at, sizeof late - at, "%s within %d s",
                    r.binary == ASKED ? " binary transmission" : "", BOUND_MS / 1000);
        }
        unanswered(link, story, "acknowledged the settings", late);
        return false;
    }
    link.failed = disagreed(r, want, story);
    if (!link.failed && r.binary == REFUSED) {
        link.failed = true;
        front::refuse(story, "the server refused binary transmission, which the byte needs");
    }
    return !link.failed;
}

bool write_byte(Link &link, unsigned char byte, int64_t deadline)
{
    if (link.failed || link.server_closed)
        return false;
    const unsigned char twice[2] = {byte, byte}; // over Telnet a 255 is IAC, and goes doubled as data
    size_t n = link.scheme == RFC2217 && byte == telnet::IAC ? 2 : 1;
    link.sent = backend::net_send(link.sock, twice, n, deadline < link.deadline ? deadline : link.deadline);
    return link.sent;
}

void close(Link &link, backend::PortStory *story)
{
    if (!link.failed && !link.server_closed) {
        if (link.sent && link.scheme == RFC2217) {
            unsigned char ask[14];
            size_t n = telnet::put_setting(ask, telnet::SET_BAUDRATE, 0); // 0: what is it now?
            link.reader.acked[telnet::SET_BAUDRATE] = false;
            int64_t until = backend::now_ms() + QUERY_MS;
            if (backend::net_send(link.sock, ask, n, link.deadline))
                pump(link, until < link.deadline ? until : link.deadline, true, speed_answered);
        }
        int64_t left = link.deadline - backend::now_ms();
        if (link.sent && !link.server_closed && left > 0)
            backend::nap_ms(left < LINGER_MS ? static_cast<int>(left) : LINGER_MS);
        backend::net_finish(link.sock);
        pump(link, link.deadline, false, never);
        if (!link.server_closed)
            put(story->note, sizeof story->note, "the server had not closed the connection within %d s",
                BOUND_MS / 1000);
    }
    backend::net_close(link.sock);
    link.sock = backend::NO_PORT;
}

} // namespace remote
