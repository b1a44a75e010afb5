// The byte side of QMV, reached through the press program: no frames on a
// line (its results arrive as records, CDeviceLink::ReceiveRemoteCurve); a
// command goes to the press program: call it, or a record that starts or
// stops the relay.
#pragma once

#include "zem/devices/comm/frame_codec.h"

namespace zem {

class CQmvCodec final : public IFrameCodec {
public:
    FrameLocation Locate(const CDeviceLink&, std::span<const uint8_t>) const override { return {}; }
    FrameReadResult Read(CDeviceLink&, std::span<const uint8_t>, const FrameLocation&) const override {
        return FrameReadResult::Failed;
    }
    // False while the link is closed and for an unknown command.
    bool Send(CDeviceLink& link, const LinkCommand& command) const override;
};

const CQmvCodec& QmvCodec();

}  // namespace zem
