// Primes one serial port: clears the screen, shows the wait message, sets 9600 8N1, sends 0xFF.
//
// Built once per program; the build defines PORTPRIME_PORT (0 = COM1, and so on)
// and PORTPRIME_MESSAGE, the text shown while the port is primed.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"
#include "scank.h"

#if !defined(PORTPRIME_PORT) || !defined(PORTPRIME_MESSAGE)
#error "the build must define PORTPRIME_PORT and PORTPRIME_MESSAGE"
#endif

short COMn;

// Applies a line-parameter byte to a port; the BIOS status is of no use here.
void init_com(char bte, int port)
{
    bioscom(0, bte, port); /* initialise port */
}

// Sends one byte on a port; a time-out changes nothing for the caller.
void Tx_Char(int comport, char ch)
{
    bioscom(1, ch, comport); /* send character */
}

int main()
{
    clrscr();
    COMn = PORTPRIME_PORT;
    printf(PORTPRIME_MESSAGE);
    init_com((char)0xE3, COMn); /* 9600 baud, no parity, 1 stop bit, 8 data bits */
    Tx_Char(COMn, (char)0xFF);
    return 0;
}
