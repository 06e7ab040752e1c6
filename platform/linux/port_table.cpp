// Which device a BIOS port number stands for on Linux: the port table's variable, else the n-th built-in UART.
#include "linux_layer.h"

#include <cstdio>

namespace linuxbios {

const char *port_path(int port)
{
    if (port < 0 || port >= bios::PORT_COUNT)
        return nullptr;
    // COM1 is the first UART the kernel names, /dev/ttyS0, as a PC's first port.
    static char defaults[bios::PORT_COUNT][16];
    snprintf(defaults[port], sizeof defaults[port], "/dev/ttyS%d", port);
    return bios::port_name(port, defaults[port]);
}

} // namespace linuxbios
