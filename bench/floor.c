/* The least a primer can do: open the line, set 9600 8N1 raw, write 0xFF. The benchmark's floor. */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

int main(void)
{
    const char *line = getenv("PORTPRIME_COM1");
    struct termios t;
    int fd;

    if (line == NULL || (fd = open(line, O_RDWR | O_NOCTTY | O_NONBLOCK)) < 0)
        return 1;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    t.c_cflag &= ~(tcflag_t)(PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
    write(fd, "\xff", 1);
    close(fd);
    return 0;
}
