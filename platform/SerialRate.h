// Line rates through termios2, kept apart because its header clashes with <termios.h>.
#pragma once

namespace vkplatform::detail {

// Sets input and output rate to any integer baud; false on failure.
bool SetSerialRate(int fd, int baud);
// The output rate, or -1.
int GetSerialRate(int fd);

} // namespace vkplatform::detail
