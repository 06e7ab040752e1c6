// The BIOS line-parameter byte (INT 14h function 00h, AL; see bios.h) as a DCB that Windows accepts.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "windows_layer.h"

namespace winbios {

void line_dcb(unsigned char param, DCB *dcb)
{
    const bios::LineSettings line = bios::line_settings(param);
    dcb->BaudRate = line.baud;
    dcb->ByteSize = static_cast<BYTE>(line.data_bits);
    dcb->Parity = line.parity == 'O' ? ODDPARITY : line.parity == 'E' ? EVENPARITY : NOPARITY;
    // The 8250's "two stop bits" is one and a half with five data bits, and
    // Windows refuses TWOSTOPBITS there.
    if (line.stop_bits == 1)
        dcb->StopBits = ONESTOPBIT;
    else
        dcb->StopBits = line.data_bits == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    dcb->fBinary = TRUE;
    dcb->fParity = line.parity != 'N';
    // No flow control of either kind; DTR and RTS up, as a PC's BIOS leaves them.
    dcb->fOutxCtsFlow = FALSE;
    dcb->fOutxDsrFlow = FALSE;
    dcb->fDsrSensitivity = FALSE;
    dcb->fOutX = FALSE;
    dcb->fInX = FALSE;
    dcb->fTXContinueOnXoff = TRUE;
    dcb->fErrorChar = FALSE;
    dcb->fNull = FALSE;
    dcb->fAbortOnError = FALSE;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    dcb->fRtsControl = RTS_CONTROL_ENABLE;
    // Unused without Xon/Xoff, but Windows refuses a DCB in which they are equal.
    dcb->XonChar = 0x11;
    dcb->XoffChar = 0x13;
}

} // namespace winbios
