// The force and way calibration dialog of a ZEM-family analyser (dialog 114):
// it puts the device it is given into its calibration mode, edits and sends
// the project's calibration settings and the device's serial number, starts
// spring and free measurements and the relay, lists every calibration
// measurement that arrives, and keeps them in the project's CALIBRATIONS
// list. Closing leaves the calibration mode and brings both devices back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zem/app/dialog_host.h"
#include "zem/app/list_rows.h"

namespace vexo {
class IClock;
class ITimerHost;
class IUserPrompt;
}  // namespace vexo

namespace zem {

class CDataObject;
class CDisplay;
class CHardware;
class CSessionContext;
class DBChildren;

class CCalibration final : public CDialogModel {
public:
    static constexpr int kTemplate = 114;
    // Edits.
    static constexpr int kUnitWayEdit = 1174;
    static constexpr int kUnitForceEdit = 1173;
    static constexpr int kOffsetLoadEdit = 1172;
    static constexpr int kOffsetUnloadEdit = 1171;
    static constexpr int kServiceCyclesEdit = 1169;
    static constexpr int kSerialEdit = 1301;
    static constexpr int kProjectStatic = 1253;
    static constexpr int kList = 1188;
    // Buttons.
    static constexpr int kUpdateDeviceButton = 1292;
    static constexpr int kStartSpringButton = 1270;
    static constexpr int kStartFreeButton = 1271;
    static constexpr int kRelayButton = 19;
    static constexpr int kGetFromDeviceButton = 1295;
    static constexpr int kUpdateSerialButton = 1988;
    static constexpr int kDeleteDataButton = 1161;
    static constexpr int kClearDisplayButton = 1141;
    static constexpr int kCloseButton = 8;
    // The modeless waiting window while the device changes its mode.
    static constexpr int kWaitingTemplate = 113;
    static constexpr int kWaitTimer = 1;
    static constexpr uint32_t kWaitPeriodMs = 100;
    static constexpr uint64_t kWaitLimitMs = 10000;
    static constexpr uint64_t kClosePauseMs = 250;
    // Largest service-cycle count the device takes.
    static constexpr int32_t kCycleLimit = 65535;

    CCalibration() : CDialogModel(kTemplate) {}
    // Runs the closing sequence when the dialog was opened.
    ~CCalibration() override;
    CCalibration(const CCalibration&) = delete;
    CCalibration& operator=(const CCalibration&) = delete;

    // What the view command sets: its display (for the session context) and
    // the device to calibrate.
    void SetSource(CDisplay* display, CHardware* device);
    // Or the session context directly (tests, and callers without a display).
    void SetSource(CSessionContext* context, CHardware* device);
    // The dialog window's timers, the prompt (the program's when null) and
    // the clock of the waits (the program's when null). Not owned.
    void SetServices(vexo::ITimerHost* timers, vexo::IUserPrompt* prompt = nullptr,
                     vexo::IClock* clock = nullptr);
    // The window's timers alone (null before the window goes).
    void SetTimers(vexo::ITimerHost* timers) { timers_ = timers; }
    void SetEndHandler(std::function<void(int)> end) { end_ = std::move(end); }
    void SetChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    void OnInitDialog();
    // One processed telegram of the device while the dialog is open.
    void AddMeasurementRow();
    // A button of the table above by its id.
    void OnButton(int id);
    // The closing sequence (once): 37 when a measurement was started, the
    // list saved, calibration mode left, the device deactivated and both
    // devices brought back by their settings, a 250 ms pause after each.
    void Close();

    // ---- controls ----
    std::string EditText(int id) const;
    void SetEditText(int id, const std::string& text);
    // Moves the edits into the settings; false (with a message) when one is
    // no number or outside its range.
    bool ExchangeData();
    const CListRows& List() const { return list_; }
    const std::string& ProjectText() const { return projectText_; }
    std::string RelayButtonText() const;
    bool GetFromDeviceEnabled() const;
    bool Enabled() const { return enabled_; }
    bool Waiting() const { return waiting_; }
    bool Started() const { return started_; }
    bool Ended() const { return ended_; }
    int Counter() const { return counter_; }
    CHardware* Device() const { return device_; }
    CDataObject* Setup() const { return setup_; }
    DBChildren* Calibrations() const { return calibrations_; }

private:
    struct Setting {
        int edit;
        const char* column;
        int32_t max;
        int32_t value;
        std::string text;
    };
    Setting* Find(int id);
    const Setting* Find(int id) const;
    void FillEdits();
    void FillSerial();
    void InsertColumns();
    // A row at the top of the list from a CALIBRATIONS row.
    void ShowRow(CDataObject* row);
    void OnWaitTimer();
    void Changed() {
        if (changed_) changed_();
    }
    vexo::IClock& Clock() const;
    int Message(const std::string& text, unsigned flags);

    CSessionContext* context_ = nullptr;
    CHardware* device_ = nullptr;
    CDataObject* project_ = nullptr;
    DBChildren* calibrations_ = nullptr;
    CDataObject* setup_ = nullptr;
    vexo::ITimerHost* timers_ = nullptr;
    vexo::IUserPrompt* prompt_ = nullptr;
    vexo::IClock* clock_ = nullptr;
    std::function<void(int)> end_;
    std::function<void()> changed_;

    Setting settings_[5] = {
        {kUnitWayEdit, "UnitWay", 999, 0, {}},
        {kUnitForceEdit, "UnitForce", 99999, 0, {}},
        {kOffsetLoadEdit, "OffsetLoad", 9999, 0, {}},
        {kOffsetUnloadEdit, "OffsetUnload", 9999, 0, {}},
        {kServiceCyclesEdit, "SupportCycles", 99999, 0, {}},
    };
    std::string serial_;
    std::string projectText_;
    CListRows list_;
    int counter_ = 0;
    // CALIBRATIONS rows already shown: a "(" telegram shows the row it appended.
    int rowsShown_ = 0;
    uint64_t deadlineMs_ = 0;
    bool started_ = false;
    bool waiting_ = false;
    bool enabled_ = true;
    bool opened_ = false;
    bool closed_ = false;
    bool ended_ = false;
};

}  // namespace zem
