/*
 * Sets and reads line rates through the kernel's termios2, whose speed fields hold plain integers.
 */
#include "SerialRate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace vkplatform::detail {

bool SetSerialRate(int fd, int baud) {
    if (baud <= 0) return false;
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    // BOTHER makes the driver take the rate from c_ispeed and c_ospeed, so 250000 needs no
    // predefined constant.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    return ioctl(fd, TCSETS2, &t) == 0;
}

int GetSerialRate(int fd) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0) return -1;
    return int(t.c_ospeed);
}

} // namespace vkplatform::detail
