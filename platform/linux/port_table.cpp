// Which device a BIOS port number stands for on Linux: the first two serial ports by default.
#include "linux_layer.h"

namespace linuxbios {

const char *port_path(int port)
{
    static const char *const defaults[PORT_COUNT] = {"/dev/ttyS0", "/dev/ttyS1"};
    return bios::port_name(port, defaults);
}

} // namespace linuxbios
