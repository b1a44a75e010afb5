// termios2 access of the serial core: kept in its own unit because the
// kernel's termios2 header cannot be included beside <termios.h>.
#pragma once

#include <cstdint>

namespace vexo::detail {

// Sets input and output rate to any value (BOTHER); 0 or the errno.
int SetRateTermios2(int fd, uint32_t rate);
// Reads the output rate; 0 or the errno.
int GetRateTermios2(int fd, uint32_t* rate);

}  // namespace vexo::detail
