/*
 * Builds the version and cycle texts of a device and fetches its brief logbook. SetSource makes
 * both texts; OnInitDialog then starts two timers for a ZEM7200, one that repeats the request and
 * one that looks in the device data for the answer. The first answer fills the list and stops
 * both, so SetSource and SetTimers have to come before OnInitDialog.
 */
#include "zem/app/firmware_version.h"

#include "platform/timer_host.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/service/format_text.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// The store answers "" for an id it does not have.
const char* Text(int id) { return g_languageStore.GetText(id); }

}  // namespace

// The numbers are not padded: 3 and 5 give "3.5", not "3.05".
std::string FirmwareVersionText(int32_t major, int32_t minor) {
    return g_languageStore.GetTextReplaced(1293, "$$$", FormatText("%d.%d", major, minor).c_str());
}

// With 120 and 45 the text ends in "120 / 45", with 120 and -1 in "120". A negative first counter
// hides the second whatever its value.
std::string ServiceCyclesText(int32_t first, int32_t second) {
    if (first < 0) return FormatText("%s %s", Text(1277), Text(10029));
    if (second < 0) return FormatText("%s %d", Text(1277), first);
    return FormatText("%s %d / %d", Text(1277), first, second);
}

CFirmwareVersion::~CFirmwareVersion() { StopTimers(); }

void CFirmwareVersion::SetSource(CHardware* device) {
    device_ = device;
    // The texts are built once here and do not follow later changes of the device; without a
    // device they show version 0.0 and the text for counters not yet available.
    version_ = device ? FirmwareVersionText(device->FirmwareVersion, device->InterfaceRevision)
                      : FirmwareVersionText(0, 0);
    cycles_ = device ? ServiceCyclesText(device->GetCycleCounter(false), device->GetCycleCounter(true))
                     : ServiceCyclesText(-1, -1);
}

void CFirmwareVersion::OnInitDialog() {
    if (!device_ || device_->GetDeviceType() != kDeviceZem7200) {
        logbookEnabled_ = false;
        return;
    }
    SetupLogbookColumns(logbook_, false, g_languageStore);
    if (!timers_) return;
    timers_->StartTimer(kPollTimer, 5, [this] { OnPollTimer(); });
    // The first request goes out at once, so the answer need not wait for the first tick of the
    // 1000 ms timer.
    Request();
    timers_->StartTimer(kRequestTimer, 1000, [this] { Request(); });
}

void CFirmwareVersion::Request() {
    // Without a link nothing is sent, and the next tick tries again.
    if (CDeviceLink* link = device_ ? device_->GetLink() : nullptr)
        link->SendCommand(kCalPackageEnd, kCalModeGet, kLogbookIndex);
}

void CFirmwareVersion::OnPollTimer() {
    const CCalDeviceData* cal = device_ ? device_->CalData() : nullptr;
    // Data of another package kind is left alone and polling goes on.
    if (!cal || cal->PackageKind != kLogbookIndex) return;
    FillLogbookList(*cal, logbook_, false, g_languageStore);
    filled_ = true;
    StopTimers();
    if (changed_) changed_();
}

void CFirmwareVersion::OnOK() { StopTimers(); }

void CFirmwareVersion::StopTimers() {
    if (!timers_) return;
    timers_->StopTimer(kPollTimer);
    timers_->StopTimer(kRequestTimer);
}

}  // namespace zem
