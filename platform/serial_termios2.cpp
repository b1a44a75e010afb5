/*
 * Reads and sets a tty's rate as a plain number through the kernel's termios2 ioctls, changing the
 * settings it has just read.
 */
#include "platform/serial_termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace vexo::detail {

int SetRateTermios2(int fd, uint32_t rate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    // The input rate's code sits IBSHIFT bits higher, so both fields are cleared.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &t) != 0) return errno;
    return 0;
}

int GetRateTermios2(int fd, uint32_t* rate) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errno;
    *rate = t.c_ospeed;
    return 0;
}

}  // namespace vexo::detail
