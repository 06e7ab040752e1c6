// The keyboard's terminal, raw from the first key read to the end of the run.
//
// The BIOS keyboard has no cooked mode, and input that arrived while the
// terminal was cooked would be taken by the line discipline (Ctrl-C, echo,
// CR to LF). The terminal is put back at exit, on every signal that ends or
// stops the program, and set raw again after SIGCONT; a job continued in the
// background leaves it alone.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_RAW_TERMINAL_H
#define PORTPRIME_RAW_TERMINAL_H

namespace posixbios {

// The keyboard (the controlling terminal, else the terminal on stdin), raw;
// -1 where there is none to read, or it belongs to the foreground job while
// this one is not. *opened is set on the call that found it.
int raw_keyboard(bool *opened);

// The strings that put the terminal's keypad in transmit mode and take it
// out (terminfo's smkx and rmkx; nothing unless the terminal has both): sent now, each time the
// terminal goes raw again, and before each time it is put back, signals
// included. Never waits: what the terminal does not take at once is dropped.
void keypad_transmit(const char *on, const char *off);

} // namespace posixbios

#endif
