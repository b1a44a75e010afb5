// The 12-byte record that ZEM and the press program exchange over the
// inter-process link: three little-endian 32-bit integers.
#pragma once

#include <cstdint>
#include <cstring>

namespace zem {

// The commands a QMV device is given (CHardware::SendCommand), and what its
// task takes as reply: a result record, or the press program's answer to
// a call and its end, which the view reports.
enum QmvCommand : int32_t {
    kQmvCallPressProgram = 1,
    kQmvRelayStart = 2,
    kQmvRelayStop = 3,
};
enum QmvReply : int32_t {
    kQmvRecord = 4,
    kQmvPressProgramAnswered = 10001,
    kQmvPressProgramGone = 10002,
};

struct IpcRecord {
    int32_t Kind = 0;
    int32_t Command = 0;
    int32_t Value = 0;

    static constexpr size_t kSize = 12;

    // From exactly 12 bytes as they travel (x86-64 is little-endian).
    static IpcRecord FromBytes(const uint8_t* bytes) {
        IpcRecord r;
        std::memcpy(&r.Kind, bytes, 4);
        std::memcpy(&r.Command, bytes + 4, 4);
        std::memcpy(&r.Value, bytes + 8, 4);
        return r;
    }
    void ToBytes(uint8_t* bytes) const {
        std::memcpy(bytes, &Kind, 4);
        std::memcpy(bytes + 4, &Command, 4);
        std::memcpy(bytes + 8, &Value, 4);
    }
};

static_assert(sizeof(IpcRecord) == IpcRecord::kSize);

}  // namespace zem
