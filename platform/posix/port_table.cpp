// Which device a BIOS port number stands for, as a PC's setup decides what COM1 is.
#include "posix.h"

#include <cstdlib>

namespace posixbios {

const char *port_path(int port)
{
    static const struct {
        const char *variable;
        const char *fallback;
    } table[PORT_COUNT] = {
        {"PORTPRIME_COM1", "/dev/ttyS0"},
        {"PORTPRIME_COM2", "/dev/ttyS1"},
    };

    if (port < 0 || port >= PORT_COUNT)
        return nullptr;
    const char *path = std::getenv(table[port].variable);
    if (path == nullptr)
        return table[port].fallback;
    // Set but empty means "no port here", never the default device.
    return *path != '\0' ? path : nullptr;
}

} // namespace posixbios
