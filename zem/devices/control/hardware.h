// One measuring device of a station: device 1 (slot 1, a press analyser) or
// device 2 (slot 2, any other kind). It owns its link and its curve
// evaluation, knows its partner, its DEVICES row and the session context,
// and carries the state shared by the task machines, the reply watchdog and
// the field names under which it stores its values; its family's task object
// holds the family's own state. Everything runs on the user-interface
// thread; the link's worker thread only connects.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "zem/base/stopwatch.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/devices/control/curve_field_set.h"
#include "zem/devices/control/device_families.h"
#include "zem/devices/control/device_task.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/stats/calculations.h"
#include "zem/stats/evaluated_device.h"

namespace zem {

class CSessionContext;
class IDeviceView;

// Request modes of the ZEM7200's CAL commands.
enum CalRequestMode : int32_t { kCalModeGet = 0, kCalModeSet = 1, kCalModeCommand = 3 };

// The exchanges of a device's family, bound to the device.
class CHardwareExchanges final : public IExchangeFactory {
public:
    explicit CHardwareExchanges(class CHardware& device) : device_(device) {}
    std::unique_ptr<ITelegramExchange> MakeExchange(int32_t deviceType, const ExchangeArgs& args) override;

private:
    CHardware& device_;
};

class CHardware : public ILinkDevice, public IEvaluatedDevice {
public:
    CHardware();
    ~CHardware() override;
    CHardware(const CHardware&) = delete;
    CHardware& operator=(const CHardware&) = delete;

    // ---- set-up ----
    // deviceType 1..17, or -1 to read it from the row (then checked against
    // the slot: slot 1 takes press analysers only, slot 2 no press
    // analyser). False on a bad kind, a missing row, a refused kind or a
    // link that cannot be set up.
    bool Init(int32_t deviceId, int32_t deviceType, CSessionContext* context, IDeviceView* view,
              int32_t slot);
    // Reads the kind of the row again (deviceId > 0: that row) and builds a
    // new link; a slot-1 kind that is not a press analyser changes nothing.
    void ReloadDevice(int32_t deviceId);
    void LoadTORVASetup(CDataObject* deviceRow);
    void SetupFieldNames();

    // ---- activation ----
    bool IsEnabled() const;
    void Activate();
    void Reactivate();
    void UpdateEnableState(bool restartFirst);
    void ApplyEnableState(bool newSession);
    void Deactivate();
    void ClearMeasurementState();
    void SwitchOff(bool ask);
    void SwitchOffBoth(bool ask);

    // ---- sessions and restarts ----
    void ResetCounters(bool partnerToo);
    void BeginSession(bool forceNew);
    int ResetTask();
    int Restart(bool forceNew);
    void RecalculateSession();

    // ---- command dispatch and watchdog ----
    bool SendCommand(int32_t command, int32_t mode = 0, int32_t index = 0, int32_t value = 0,
                     int32_t flags = 0);
    // One step of the device's task machine (tick: a timer step; received: a
    // telegram came): the common entry, then the machine's passes until one
    // answers Done.
    int RunTask(int tick, int received);
    void CheckResponseTimeout();
    // How a plain command goes out (the family table's Send column; the
    // families with their own rules keep them in their rows).
    static SendOutcome SendPlain(CHardware& device, const DeviceCommand& command);
    // TORVA, RZ58: the run-status commands go out as setStatus.
    static SendOutcome SendMonitor(CHardware& device, const DeviceCommand& command, int32_t setStatus);
    // "Status" of the DEVICES row (what a family's send notes of the mode it sets).
    void SetRowStatus(int32_t status);

    // ---- task machines ----
    // The device's task machine with the family's state, made by the family
    // row of the current DeviceType (again when the kind changes to another
    // family); null for a kind without one.
    IDeviceTask* Task();
    // Entry of every step: the change flags cleared, the reply taken
    // (LastCommand after a received telegram, else 0).
    void BeginTaskStep(int received);
    // State 0 of the machines that connect through their link: waits for a
    // pending connect, takes a finished one (a failure marks the device not
    // found, the next one traces redoTrace and passes an exhausted port
    // search on) or asks for one when the port search allows it. True when
    // a connect has just succeeded.
    bool StepConnect(const char* redoTrace);
    // The firmware answer of an identification (ZEM and ZEM7200): outside
    // the kind's window the device is not the one asked for (state 0, the
    // search goes on); another interface revision is told and the state
    // stays; else identified, on to nextState, a port found by a search
    // saved. True when identified.
    bool TakeFirmwareIdentity(int32_t nextState);

    // ---- relay, port search, questions, calibration and sync hooks ----
    void StartStopRelay(bool start);
    void RelayStep();
    bool CanCountRelay();
    void CountRelayCycle(bool countIt, bool skip);
    // The COM-port search's turn between the two devices of a station:
    // kPortSearchAsk: may this device search (and connect) now; PassOn: give
    // the turn to the partner; Refresh: take or leave it by the device's state.
    enum PortSearchTurn : int { kPortSearchRefresh = 0, kPortSearchPassOn = 1, kPortSearchAsk = 2 };
    bool ArbitratePortSearch(int mode);
    bool HasFeature(int feature) const override;
    // The family row and the device-type entry of the current DeviceType
    // (null for a kind without one).
    const DeviceFamilyRow* Family() const;
    const DeviceTypeEntry* KindEntry() const;
    // Of a family that holds the station's relay as device 2 (QMV).
    bool HoldsStationRelay() const;
    int GetCycleCounter(bool second) const;
    bool IsCalibrationStep(bool finished) const;
    void StartCalibration(bool start);
    void AdvanceCalibration(bool start);
    void AdvanceSync(bool start);
    bool IsSyncStep(bool finished) const;
    void RequestSync(bool start);
    void ApplyForceFactor();
    double GetForceFactor();

    // ---- small questions ----
    bool IsReady() const;

    // ---- texts of the dialog bars ----
    // The device's setup mode by kind (slow motion, parameter mode, ...).
    bool IsInSetupMode() const;
    // Running a teach-in: operating, and neither measuring nor done teaching.
    bool IsTeachingIn() const { return Operating && !Measuring && !TeachInDone; }
    // The accumulator level in percent and its charging flag (ZEM family
    // and ZEM7200; 0 and false for the others).
    double AccuLevelPercent() const;
    bool IsCharging() const { return IsReady(); }
    // How the device is reached: "Port: COM7", "host:port", "IPC", ...; ""
    // for a link without such a text or an unreadable DEVICES row.
    std::string GetConnectionText() const;
    // ZEM7200: the name of the monitor behind it, with "CFM on" while it is not in use.
    std::string GetChannelText() const;
    // The state text of a ZEM7200, PressCOM or external CFM by its mode;
    // false with an empty text for other kinds and unlisted modes.
    bool GetStateText(std::string* text, bool blink);
    // ZEM7200: false when the motor position and its maximum equal the
    // given ones; else both copied out and the text "%.2fKN (%d)". Other
    // kinds: position and maximum 0, text untouched, true.
    bool GetForcePositionText(int32_t* position, int32_t* maximum, std::string* text) const;
    // ZEM7200: the height text (its slow-motion mode only); false for other kinds.
    bool GetHeightText(std::string* text) const;
    int32_t GetCurveCount() const { return CurveCount; }
    bool IsIdentified() const { return Identified; }
    CDataObject* FindDeviceRow(int32_t id) const;
    // The ZEM7200's data block, kept by its task machine; null for a device
    // of another kind.
    CCalDeviceData* CalData();
    const CCalDeviceData* CalData() const;
    int CountCalSessions() const;
    CCalSession* FindCalSession(int32_t id) const;

    // ---- ILinkDevice ----
    int32_t GetSlot() const override { return Slot; }
    int32_t GetDeviceType() const override { return DeviceType; }
    LinkTransportFlags TransportFlags() const override;
    CDataObject* DeviceRow() override { return deviceRow_; }
    CDeviceLink* Link() override { return link_.get(); }
    void MarkReply() override;
    void SetNoFreePort(bool set) override { PortSearchExhausted = set; }
    bool NoFreePort() const override { return PortSearchExhausted; }
    int32_t GetTaskState() const override { return TaskState; }
    void SetTaskState(int32_t state) override { TaskState = state; }
    CDeviceLink* FirstDeviceLink() override;
    // The byte side of the kind's family (its row's codec).
    const IFrameCodec* FrameCodec() const override;
    bool CalibrationMode() const override;

    // ---- IEvaluatedDevice ----
    int GetDeviceKind() const override { return DeviceType; }
    bool IsAreaUnitKind() const override { return TypeEntry && TypeEntry->AreaUnit; }
    const IEvaluatedDevice* GetPartner() const override { return Partner; }
    const EvaluatedFieldNames& GetFieldNames() const override;
    double GetUnitFactor() const override { return FieldSet.UnitFactor; }
    int GetForceDecimals() const override { return FieldSet.Decimals[0]; }
    int GetWayDecimals() const override { return FieldSet.Decimals[3]; }
    CDataObject* GetDeviceRow() const override { return deviceRow_; }
    bool GetTempCompensation() const override;

    CDeviceLink* GetLink() const { return link_.get(); }
    CCalculations* GetCalculations() const { return calculations_.get(); }
    CDataObject* GetTorvaSetup() const { return torvaSetup_; }
    CSessionContext* GetContext() const { return Context; }
    IDeviceView* GetView() const { return View; }

    // A trace line of the device's family.
    static void TraceLine(const char* text);

    // ---- state ----
    int32_t Slot = 0;
    int32_t DeviceType = 0;
    CSessionContext* Context = nullptr;
    IDeviceView* View = nullptr;
    CCurveFieldSet FieldSet;
    const DeviceTypeEntry* TypeEntry = nullptr;
    CStopwatch Clock;

    // Measurement state.
    int16_t DeviceMode = 0;  // the mode the device last reported, in its family's numbers
    int16_t TeachCurveCount = 0;
    int32_t CurveCount = 0;
    int32_t LastCommand = 0;
    int32_t CurveIndex = 0;
    bool Identified = false;
    int32_t TeachInDone = 0;
    int32_t ResultReceived = 0;
    int32_t Measuring = 0;
    bool Operating = false;
    int32_t ReplySeen = 0;
    bool TimedOut = false;
    int32_t WaitTicks = 0;
    bool CurveToggle = false;
    int32_t FirmwareValue = 0;
    int32_t FirmwareVersion = 0;
    int32_t InterfaceRevision = 0;
    int32_t FirmwareBuild = 0;

    // Task and watchdog.
    int32_t TaskState = -1;
    bool Waiting = false;
    bool AbortWait = false;
    int32_t LastReply = 0;
    int32_t RetryCount = 0;
    bool StateChanged = false;
    bool DataChanged = false;
    bool SessionChanged = false;
    bool CalibrationRow = false;
    bool RelayChanged = false;
    bool PromptShown = false;
    bool ServiceReminderShown = false;
    bool PartnerRestartPending = false;
    bool NotFound = false;
    int32_t NetworkWaitCount = 0;
    bool PortSearchExhausted = false;

    CHardware* Partner = nullptr;

private:
    // Fills the "ForceFactor" of an LSA row that reads 0 with 1; the factor.
    double LsaForceFactor();
    // A new link for the kind on the row; false (no link) when it cannot be set up.
    bool MakeLink();
    void ClearWait();

    CDataObject* deviceRow_ = nullptr;   // not owned
    CDataObject* torvaSetup_ = nullptr;  // the setup row its family names (TORVA, RZ58), not owned
    std::unique_ptr<CDeviceLink> link_;
    std::unique_ptr<CCalculations> calculations_;
    std::unique_ptr<CHardwareExchanges> exchanges_;
    std::unique_ptr<IDeviceTask> task_;
    const DeviceFamilyRow* taskRow_ = nullptr;  // the family row task_ was made by
    int32_t taskKind_ = 0;                      // the DeviceType task_ was last asked for
};

}  // namespace zem
