// Which device a BIOS port number stands for on Linux: bios.h's port table, with Linux's defaults.
#include "linux_layer.h"

namespace linuxbios {

const char *port_path(int port)
{
    return bios::port_name(port, &bios::PortEntry::linux_device);
}

} // namespace linuxbios
