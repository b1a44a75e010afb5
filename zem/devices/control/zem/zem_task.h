// Task machine of the ZEM family: connect, identify by the firmware,
// read the "O" and "K" configuration, ask the status and operate; the
// firmware-update hold and the calibration states that the calibration
// dialog enters and leaves.
#pragma once

#include <cstdint>
#include <memory>

#include "zem/devices/control/device_task.h"
#include "zem/devices/control/zem/zem_exchange_state.h"

namespace zem {

class CHardware;

// The states of the ZEM family's task machine.
enum ZemTaskState : int32_t {
    kZemTaskConnect = 0,
    kZemTaskIdentify = 1,
    kZemTaskReadStatus = 2,
    kZemTaskTeachIn = 3,  // the device is set back to teach-in
    kZemTaskOperate = 4,
    kZemTaskFirmwareUpdate = 10,
    kZemTaskUnlockCalibration = 20,
    kZemTaskCalibration = 21,
    kZemTaskReadSerial = 201,
    kZemTaskReadCalibration = 202,
};

class CZemTask final : public IDeviceTask {
public:
    // One pass in the device's TaskState; the status reply of state 2 runs
    // the operate state at once as a timer step, without the reply.
    TaskPass Pass(CHardware& device, TaskStep& step) override;
    // A reply stays for the next pass (state 2 clears it itself).
    bool ReplyTakenOnce() const override { return false; }
    // The cycle counter unknown, the device not ready; on a new identify
    // the teach-in not armed either.
    void ClearMeasurementState(CHardware& device) override;
    void Deactivate(CHardware& device) override;
    // ResetTask: back to the teach-in reset, the teach-in not armed.
    void ResetTask(CHardware& device) override;
    // Only while operating: asked, the device is told to switch off and the
    // station restarts; else it is deactivated.
    void SwitchOff(CHardware& device, bool ask) override;

    // A teach curve came (the first curve after the device reports
    // measuring completes the teach-in), the teach-in is complete.
    bool TeachArmed = false;
    bool TeachComplete = false;

    // The device's state between telegrams.
    int32_t CycleCounter = -1;       // cycles to the next service, from the last result; -1 unknown
    int32_t StatusKind = 0;          // the selector of the next calibration telegram
    bool CalibrationModeOn = false;  // the calibration dialog holds the device: "X" starts a calibration line
    bool Ready = false;
    ZemExchangeState Exchange;

private:
    bool Step(CHardware& d, int& tick);
    // The states, one function each.
    bool Connect(CHardware& d);
    void Identify(CHardware& d, bool timedOut);
    void ReadConfiguration(CHardware& d, bool timedOut);
    bool ReadStatus(CHardware& d, int& tick, bool timedOut);
    void TeachIn(CHardware& d);
    void Operate(CHardware& d, int tick);
    void FirmwareUpdate(CHardware& d);
    void UnlockCalibration(CHardware& d, bool timedOut);
    void Calibration(CHardware& d);

    // Operate, by the reply: a status, a curve, a result.
    void OperateStatus(CHardware& d);
    bool OperateCurve(CHardware& d);
    void OperateResult(CHardware& d);
    // The device measures (its last reported mode) after a complete
    // teach-in: it measures, and the station with it unless the partner
    // still teaches in.
    void StartMeasuring(CHardware& d);
};

// The machine of a ZEM-family device; null for a device of another kind.
CZemTask* ZemTaskOf(CHardware& device);
const CZemTask* ZemTaskOf(const CHardware& device);

std::unique_ptr<IDeviceTask> MakeZemTask();

}  // namespace zem
