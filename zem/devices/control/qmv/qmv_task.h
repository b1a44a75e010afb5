// The states of the QMV's task machine.
#pragma once

#include <cstdint>

namespace zem {

// The states of the QMV's task machine.
enum QmvTaskState : int32_t {
    kQmvTaskConnect = 0,
    kQmvTaskCall = 1,
    kQmvTaskOperate = 2,
};

}  // namespace zem
