// What the device objects and the session context ask of the main view:
// messages, the end of a COM-port search, device captions, the motor bar,
// the program-wide selected session, the open calibration and
// synchronisation dialogs and a few flags. The main view implements it;
// the tests use a recording view.
#pragma once

#include <cstdint>
#include <string>

namespace zem {

class CDataObject;
class ILinkHost;

class IDeviceView {
public:
    virtual ~IDeviceView() = default;

    // The host that the device links report to; null gives links without a transport.
    virtual ILinkHost* LinkHost() = 0;

    // A language text by id, or a text, in the view's message window.
    virtual void ShowMessage(int32_t textId) = 0;
    virtual void ShowMessageText(const std::string& text) = 0;
    // Ends the COM-port search (the view's flag and the context's).
    virtual void OnStopComPortSearch() = 0;
    // The device placeholders from the live and selected-session devices.
    virtual void RefreshDeviceCaptions() = 0;
    virtual void ShowMotorBar(bool show) = 0;
    // The motor bar's force-position slider and height text from device 1.
    virtual void UpdateMotorForcePosition() = 0;
    virtual void UpdateMotorHeight() = 0;

    // The program-wide selected session; the session context sets it and
    // then refreshes the device captions.
    virtual CDataObject* SelectedSession() const = 0;
    virtual void SetSelectedSession(CDataObject* session) = 0;

    // The open calibration dialog: a measurement row of the ZEM analysers,
    // the values of the ZEM7200 dialog's current page asked for or asked again.
    virtual bool CalibrationOpen() const = 0;
    // The open ZEM7200 dialog leaves the service mode: the device is not
    // taken into it again on the way back.
    virtual bool CalibrationClosing() const = 0;
    virtual void AddCalibrationRow() = 0;
    virtual void RequestCalibrationPageValues() = 0;
    virtual void RefreshCalibrationPageValues() = 0;
    // The synchronisation dialog: open, and closing (busy ending).
    virtual bool SyncOpen() const = 0;
    virtual bool SyncClosing() const = 0;

    virtual bool FirmwareUpdateRunning() const = 0;
    virtual void SetFirmwareUpdateRunning(bool running) = 0;
    // The service reminder was shown in this program run.
    virtual bool ServiceReminderShown() const = 0;
    virtual void SetServiceReminderShown(bool shown) = 0;
};

}  // namespace zem
