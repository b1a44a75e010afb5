// What every family's frames share: the receive buffer's size, STX and ETX,
// and the location of one frame in the buffer. Each family's envelope (its
// frame built around a request, located among received bytes) lives with its
// codec (zem/devices/comm/<family>/<family>_codec.h); the searches they
// share are in frame_search.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

// The link's receive buffer holds fewer bytes than this.
constexpr size_t kRxBufferSize = 10000;

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

// One located frame. s: the position after the start sign (ZEM calibration
// line: the "X"; RZ58: the lead), t: the position of the end sign, e: the
// position after the whole frame. With an end and no start, the bytes up to
// e are noise that the link removes.
struct FrameLocation {
    bool Start = false;
    bool End = false;
    size_t Lead = 0;  // position of the start sign
    size_t S = 0;
    size_t T = 0;
    size_t E = 0;
    bool DeviceInitiated = false;  // RZ58: "#RIDIZ"
    bool CalibrationLine = false;  // ZEM: an "X" line without header
};

}  // namespace zem
