/*
 * Resets the dynamic parameter response and sizes its value buffer from the fixed part, which must
 * therefore be filled before the buffer is allocated.
 */
#include "zem/devices/comm/cfmvela/cfmvela_package.h"

namespace zem {

void ResponseGetParameterData_Dynamic_CFMVelaPack::Clear() {
    fixed_.fill(0);
    dynamic_.reset();
}

void ResponseGetParameterData_Dynamic_CFMVelaPack::AllocateDynamicBuffer() {
    const int32_t n = GetDynamicLength();
    dynamic_ = n > 0 ? std::make_unique<uint8_t[]>(static_cast<size_t>(n)) : nullptr;
}

}  // namespace zem
