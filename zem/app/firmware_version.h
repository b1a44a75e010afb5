// The device-information dialog (109): a live device's firmware version and
// cycle counters, and for a ZEM7200 its brief logbook, asked for with CAL
// command 245 index 14 every second until the answer of that index came.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zem/app/dialog_host.h"
#include "zem/app/list_rows.h"

namespace vexo {
class ITimerHost;
}

namespace zem {

class CHardware;

// "Firmware Version: <major>.<minor>" (text 1293, "$$$" replaced).
std::string FirmwareVersionText(int32_t major, int32_t minor);
// Text 1277 with the counters: "available after starting process" (10029)
// while the first is below 0, the first alone while the second is, else both.
std::string ServiceCyclesText(int32_t first, int32_t second);

class CFirmwareVersion final : public CDialogModel {
public:
    static constexpr int kTemplate = 109;
    static constexpr int kVersionStatic = 1293;
    static constexpr int kCyclesStatic = 1153;
    static constexpr int kLogbookList = 1851;
    static constexpr int kPollTimer = 1;     // 5 ms: the answer looked for
    static constexpr int kRequestTimer = 2;  // 1000 ms: asked again
    static constexpr int kLogbookIndex = 14;

    CFirmwareVersion() : CDialogModel(kTemplate) {}
    ~CFirmwareVersion() override;

    // The live device (may be null): both texts built.
    void SetSource(CHardware* device);
    // The dialog window's timers (not owned; null before the window goes).
    void SetTimers(vexo::ITimerHost* timers) { timers_ = timers; }
    void SetChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    void OnInitDialog();
    // OK: the timers stop.
    void OnOK();

    const std::string& VersionText() const { return version_; }
    const std::string& CyclesText() const { return cycles_; }
    bool LogbookEnabled() const { return logbookEnabled_; }
    bool LogbookFilled() const { return filled_; }
    const CListRows& Logbook() const { return logbook_; }
    CHardware* Device() const { return device_; }

private:
    void OnPollTimer();
    void Request();
    void StopTimers();

    CHardware* device_ = nullptr;
    vexo::ITimerHost* timers_ = nullptr;
    std::function<void()> changed_;
    std::string version_;
    std::string cycles_;
    CListRows logbook_;
    bool logbookEnabled_ = true;
    bool filled_ = false;
};

}  // namespace zem
