// The states of the PressCOM's task machine.
#pragma once

#include <cstdint>

namespace zem {

// The states of the PressCOM's task machine.
enum SlpcTaskState : int32_t {
    kSlpcTaskConnect = 0,
    kSlpcTaskWaitConnected = 1,
    kSlpcTaskWaitPressInfo = 2,
    kSlpcTaskSetTeachMode = 3,
    kSlpcTaskFirstData = 4,
    kSlpcTaskOperate = 5,
};

}  // namespace zem
