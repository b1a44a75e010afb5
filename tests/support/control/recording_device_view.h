// A device view that records what it was asked, one line per call, and
// answers the flags a test sets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zem/devices/control/device_view.h"

namespace zem::test {

// Notifications append a line to calls, while the getters answer from public fields and leave no
// trace there. A test sets those fields directly before it runs the code that asks.
class RecordingDeviceView : public IDeviceView {
public:
    ILinkHost* LinkHost() override { return linkHost; }
    void ShowMessage(int32_t textId) override {
        // Recorded before the callback runs, so lines caused by onMessage come after this one.
        // Text id 7 gives "ShowMessage 7".
        Record("ShowMessage " + std::to_string(textId));
        if (onMessage) onMessage(textId);
    }
    void ShowMessageText(const std::string& text) override { Record("ShowMessageText " + text); }
    void OnStopComPortSearch() override { Record("OnStopComPortSearch"); }
    void RefreshDeviceCaptions() override { Record("RefreshDeviceCaptions"); }
    // The argument is part of the line, so showing and hiding are counted separately.
    void ShowMotorBar(bool show) override { Record(show ? "ShowMotorBar 1" : "ShowMotorBar 0"); }
    void UpdateMotorForcePosition() override { Record("UpdateMotorForcePosition"); }
    void UpdateMotorHeight() override { Record("UpdateMotorHeight"); }
    CDataObject* SelectedSession() const override { return selected; }
    // Stored without a line in calls, so a test checks selected instead. The view does not own the
    // session.
    void SetSelectedSession(CDataObject* session) override { selected = session; }
    bool CalibrationOpen() const override { return calibrationOpen; }
    bool CalibrationClosing() const override { return calibrationClosing; }
    void AddCalibrationRow() override { Record("AddCalibrationRow"); }
    void RequestCalibrationPageValues() override { Record("RequestCalibrationPageValues"); }
    void RefreshCalibrationPageValues() override { Record("RefreshCalibrationPageValues"); }
    bool SyncOpen() const override { return syncOpen; }
    bool SyncClosing() const override { return syncClosing; }
    bool FirmwareUpdateRunning() const override { return firmwareUpdate; }
    void SetFirmwareUpdateRunning(bool running) override {
        // Recorded and stored: the line keeps each request, and FirmwareUpdateRunning answers with
        // the latest value.
        Record(running ? "SetFirmwareUpdateRunning 1" : "SetFirmwareUpdateRunning 0");
        firmwareUpdate = running;
    }
    bool ServiceReminderShown() const override { return reminderShown; }
    // Changes the flag only and leaves no line in calls.
    void SetServiceReminderShown(bool shown) override { reminderShown = shown; }

    // How often a call line was recorded.
    int Count(const std::string& line) const;
    // Drops the lines only; the flags, the pointers and onMessage keep their values.
    void Clear() { calls.clear(); }

    std::vector<std::string> calls;
    ILinkHost* linkHost = nullptr;
    CDataObject* selected = nullptr;
    bool calibrationOpen = false;
    bool calibrationClosing = false;
    bool syncOpen = false;
    bool syncClosing = false;
    bool firmwareUpdate = false;
    bool reminderShown = false;
    // Runs inside ShowMessage, as a modal message's event loop would.
    std::function<void(int32_t)> onMessage;

private:
    void Record(std::string line) { calls.push_back(std::move(line)); }
};

}  // namespace zem::test
