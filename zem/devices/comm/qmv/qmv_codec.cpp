/*
 * Carries QMV commands to the press program, as a call to its host group or as one 12-byte record.
 */
#include "zem/devices/comm/qmv/qmv_codec.h"

#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"

namespace zem {

bool CQmvCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    IPressProgramLink* remote = link.PressProgramLink();
    if (!link.Connected() || !remote) return false;
    IpcRecord record;
    switch (command.Command) {
        case kQmvCallPressProgram:
            remote->CallGroup(IPressProgramLink::kHostGroup);
            return true;
        // Start is the record as constructed, three zeros. Stop differs only in Command = 1, so
        // its bytes 4 to 7 are 01 00 00 00.
        case kQmvRelayStart:
            break;
        case kQmvRelayStop:
            record.Command = 1;
            break;
        default:
            return false;
    }
    uint8_t bytes[IpcRecord::kSize];
    record.ToBytes(bytes);
    remote->SendData(bytes, sizeof bytes);
    return true;
}

const CQmvCodec& QmvCodec() {
    static const CQmvCodec codec;
    return codec;
}

}  // namespace zem
