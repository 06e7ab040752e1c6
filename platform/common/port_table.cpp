// Which device a BIOS port number stands for, as a PC's setup decides what COM1 is.
#include "bios.h"

#include <cstdlib>

namespace bios {

const char *port_name(int port, const char *const defaults[PORT_COUNT])
{
    static const char *const variables[PORT_COUNT] = {"PORTPRIME_COM1", "PORTPRIME_COM2"};
    if (port < 0 || port >= PORT_COUNT)
        return nullptr;
    const char *name = std::getenv(variables[port]);
    if (name == nullptr)
        return defaults[port];
    // Set but empty means "no port here", never the default device.
    return *name != '\0' ? name : nullptr;
}

} // namespace bios
