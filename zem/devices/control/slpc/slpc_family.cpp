/*
 * Describes the PressCOM to the family table: its codec, exchange, task machine, send function and
 * state caption. SlpcFamily fills one row on its first call and returns that same row afterwards,
 * so references to it stay valid.
 */
#include "zem/devices/control/slpc/slpc_family.h"

#include "zem/devices/comm/slpc/slpc_codec.h"
#include "zem/devices/comm/slpc/slpc_messages.h"
#include "zem/devices/control/device_texts.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/slpc/slpc_packages.h"
#include "zem/devices/control/slpc/slpc_task.h"

namespace zem {

namespace {

int StateCaption(const CHardware& d) {
    switch (d.DeviceMode) {
        case kSlpcOperation:
            return kCaptionRunning;
        case kSlpcStandby:
            return 2263;
        case kSlpcBypass:
            return kCaptionBypass;
        case kSlpcLearn:
            return kCaptionTeachIn;
        default:
            // 0 stands for a mode without a caption of its own, such as kSlpcNoMode.
            return 0;
    }
}

bool StateText(CHardware& d, bool, std::string* text) { return CaptionStateText(StateCaption(d), text); }

// A PressCOM message: its kind, value and flags.
SendOutcome SendSlpc(CHardware& device, const DeviceCommand& c) {
    // Only the low eight bits of Flags go out, and the link's answer is reduced to Sent or Failed.
    return device.Link()->SendCommand(c.Command, 0, 0, c.Value, static_cast<uint8_t>(c.Flags))
               ? SendOutcome::Sent
               : SendOutcome::Failed;
}

}  // namespace

const DeviceFamilyRow& SlpcFamily() {
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow slpc;
        slpc.Name = "SLPC";
        slpc.Kinds = {kDeviceSlpc};
        slpc.Codec = &SlpcCodec();
        slpc.MakeExchange = [](CHardware& d, const ExchangeArgs& a) -> std::unique_ptr<ITelegramExchange> {
            // Value2 serves only as a switch: 0 makes BuildMessage return without building a text,
            // and another value enables it.
            return std::make_unique<SLPCPackages>(d.GetContext(), d, a.MessageKind, a.Value1, a.Value2 != 0);
        };
        slpc.MakeTask = MakeSlpcTask;
        slpc.Send = SendSlpc;
        slpc.Limits = FixedLimits<1, 10, 2, -1>;
        slpc.SentTrace = "SEND CMD TO SLPC!";
        slpc.FailedTrace = "SLPC: Error while Sending Package!";
        slpc.StateText = StateText;
        return slpc;
    }();
    return row;
}

}  // namespace zem
