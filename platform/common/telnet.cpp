// The Telnet reader and the Com Port settings' encoder (telnet.h).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "telnet.h"

namespace telnet {
namespace {

enum State : unsigned char { DATA, COMMAND, OPTION, SUB, SUB_COMMAND };

// A refusal (DONT for WILL, WONT for DO), owed once per option.
void refuse(Reader &r, unsigned char verb, unsigned char option)
{
    unsigned char &bits = r.refused[verb == DO ? 0 : 1][option >> 3];
    unsigned char bit = static_cast<unsigned char>(1u << (option & 7));
    if ((bits & bit) != 0)
        return;
    bits = static_cast<unsigned char>(bits | bit);
    r.reply[r.reply_len++] = IAC;
    r.reply[r.reply_len++] = verb == DO ? WONT : DONT;
    r.reply[r.reply_len++] = option;
}

void option(Reader &r, unsigned char verb, unsigned char opt)
{
    // Our own offers are answered by DO or DONT; we take only BINARY from the
    // server, and ask it with DO: its WILL BINARY needs no answer.
    if (verb == DO || verb == DONT) {
        Answer answer = verb == DO ? AGREED : REFUSED;
        if (opt == BINARY)
            r.binary = answer;
        else if (opt == COM_PORT)
            r.com_port = answer;
        else if (verb == DO)
            refuse(r, DO, opt);
    } else if (verb == WILL && opt != BINARY) {
        refuse(r, WILL, opt);
    }
}

// A complete subnegotiation: a Com Port answer is kept, anything else let be.
void subnegotiation(Reader &r)
{
    if (r.sub_long || r.sub_len < 2 || r.sub[0] != COM_PORT)
        return;
    for (int s = 0; s < SETTINGS; s++) {
        if (r.sub[1] != SETTING_CODE[s] + SERVER_REPLY)
            continue;
        if (r.sub_len != 2 + setting_width(static_cast<Setting>(s)))
            return;
        unsigned long v = 0;
        for (size_t i = 2; i < r.sub_len; i++)
            v = v << 8 | r.sub[i];
        r.acked[s] = true;
        r.value[s] = v;
    }
}

void sub_byte(Reader &r, unsigned char c)
{
    if (r.sub_len < sizeof r.sub)
        r.sub[r.sub_len++] = c;
    else
        r.sub_long = true;
}

void data(Reader &r, unsigned char c)
{
    if (r.said_len < sizeof r.said)
        r.said[r.said_len++] = static_cast<char>(c);
}

} // namespace

size_t feed(Reader &r, const unsigned char *bytes, size_t len)
{
    size_t i = 0;
    for (; i < len && r.reply_len + 3 <= sizeof r.reply; i++) {
        unsigned char c = bytes[i];
        switch (r.state) {
        case DATA:
            if (c == IAC)
                r.state = COMMAND;
            else
                data(r, c);
            break;
        case COMMAND:
            r.state = DATA;
            if (c == IAC)
                data(r, c);
            else if (c == SB) {
                r.state = SUB;
                r.sub_len = 0;
                r.sub_long = false;
            } else if (c >= WILL) {
                r.verb = c;
                r.state = OPTION;
            } // any other command (NOP, GA, a stray SE...) carries nothing for us
            break;
        case OPTION:
            option(r, r.verb, c);
            r.state = DATA;
            break;
        case SUB:
            if (c == IAC)
                r.state = SUB_COMMAND;
            else
                sub_byte(r, c);
            break;
        case SUB_COMMAND:
            if (c == SE) {
                subnegotiation(r);
                r.state = DATA;
            } else {
                // IAC IAC is a 255 within; any other command inside is let be,
                // and the subnegotiation goes on to its IAC SE.
                if (c == IAC)
                    sub_byte(r, c);
                r.state = SUB;
            }
            break;
        default: r.state = DATA;
        }
    }
    return i;
}

size_t put_setting(unsigned char *out, Setting setting, unsigned long value)
{
    size_t n = 0;
    out[n++] = IAC;
    out[n++] = SB;
    out[n++] = COM_PORT;
    out[n++] = SETTING_CODE[setting];
    for (size_t k = setting_width(setting); k-- > 0;) {
        auto b = static_cast<unsigned char>(value >> (8 * k) & 0xFF);
        out[n++] = b;
        if (b == IAC)
            out[n++] = IAC;
    }
    out[n++] = IAC;
    out[n++] = SE;
    return n;
}

} // namespace telnet
