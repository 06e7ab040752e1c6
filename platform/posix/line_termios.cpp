// The BIOS line-parameter byte (INT 14h function 00h, AL) as raw termios settings.
//
//   bits 7-5  baud: 110 150 300 600 1200 2400 4800 9600
//   bits 4-3  parity: 00 and 10 none, 01 odd, 11 even
//   bit 2     stop bits: 0 one, 1 two
//   bits 1-0  data bits: 5 6 7 8
#include "posix.h"

namespace posixbios {

bool line_termios(unsigned char param, struct termios *t)
{
    static const speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};

    // Raw: no echo, no translation, no flow control of either kind.
    t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // HUPCL off: the last close must not drop DTR and RTS, as a PC leaves them up.
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    t->c_cflag |= CLOCAL | CREAD | sizes[param & 0x03];
    if (param & 0x04)
        t->c_cflag |= CSTOPB;
    switch ((param >> 3) & 0x03) {
    case 1: // odd
        t->c_cflag |= PARENB | PARODD;
        t->c_iflag |= INPCK;
        break;
    case 3: // even
        t->c_cflag |= PARENB;
        t->c_iflag |= INPCK;
        break;
    default: // 0 and 2: none
        break;
    }
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
    return cfsetispeed(t, speeds[param >> 5]) == 0 && cfsetospeed(t, speeds[param >> 5]) == 0;
}

} // namespace posixbios
