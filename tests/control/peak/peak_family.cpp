/*
 * Builds the table row that ties the PEAK kind to its type entry, codec, exchange, task machine
 * and watchdog limits.
 */
#include "tests/control/peak/peak_family.h"

#include "tests/control/peak/peak_codec.h"
#include "tests/control/peak/peak_packages.h"
#include "tests/control/peak/peak_task.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"

namespace zem::peak {

namespace {

DeviceTypeEntry PeakType() {
    DeviceTypeEntry e{};
    e.Name = "PEAK";
    e.BracketName = "[PEAK]";
    e.ShortTag = "PEAK";
    e.LongName = "PEAK line monitor";
    e.Serial = true;
    e.BaudRate = true;
    return e;
}

// The row holds the addresses of these two constants, so both need static storage.
const CPeakCodec kCodec;
const DeviceTypeEntry kType = PeakType();

}  // namespace

const DeviceFamilyRow& PeakFamily() {
    // Built on the first call and shared by later ones, so callers may keep the reference.
    static const DeviceFamilyRow row = [] {
        DeviceFamilyRow r;
        r.Name = "PEAK";
        r.Kinds = {kPeakKind};
        r.Type = &kType;
        r.Codec = &kCodec;
        // The arguments go unused because one class serves both directions, FillRequest for
        // sending and ProcessReceived for receiving.
        r.MakeExchange = [](CHardware& d, const ExchangeArgs&) -> std::unique_ptr<ITelegramExchange> {
            return std::make_unique<PeakPackages>(d);
        };
        r.MakeTask = MakePeakTask;
        r.Send = CHardware::SendPlain;
        r.Limits = [](int32_t) { return WatchdogLimits{1, 10, 10, -1}; };
        r.SentTrace = "SEND CMD TO PEAK!";
        r.FailedTrace = "PEAK Error while Sending Package!";
        return r;
    }();
    return row;
}

}  // namespace zem::peak
