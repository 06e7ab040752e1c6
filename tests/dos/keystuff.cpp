// Probe: puts the keystrokes named on its command line (hex words, scan code then character
// code, e.g. 1E61) into the BIOS keyboard buffer, as if typed.
#include "probe.h"

extern "C" const unsigned char __command_tail[];

int main()
{
    unsigned length = __command_tail[0];
    unsigned word = 0, digits = 0;
    for (unsigned i = 1; i <= length + 1; i++) {
        unsigned char c = i <= length ? __command_tail[i] : ' ';
        unsigned v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10u : 16u;
        if (v < 16) {
            word = word << 4 | v;
            digits++;
            continue;
        }
        if (digits > 0) {
            union REGS r;
            r.h.ah = 0x05; /* store keystroke in buffer */
            r.x.cx = static_cast<unsigned short>(word);
            intcall<0x16>(&r);
        }
        word = digits = 0;
    }
    return 0;
}
