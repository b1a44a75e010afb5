// Task machine of the Schleuniger PressCOM monitor on TCP: press
// information, then press data per crimp; the host sets learn mode and
// reports results.
#pragma once

#include <cstdint>
#include <memory>

#include "zem/devices/control/device_task.h"

namespace zem {

class CHardware;

// The states of the PressCOM's task machine.
enum SlpcTaskState : int32_t {
    kSlpcTaskConnect = 0,
    kSlpcTaskWaitConnected = 1,
    kSlpcTaskWaitPressInfo = 2,
    kSlpcTaskSetTeachMode = 3,
    kSlpcTaskFirstData = 4,
    kSlpcTaskOperate = 5,
};

class CSlpcTask final : public IDeviceTask {
public:
    // One pass in the device's TaskState; a line just connected runs the
    // next state at once. The line and the partner are looked at once per
    // step, in its first pass.
    TaskPass Pass(CHardware& device, TaskStep& step) override;
    // A reply stays for the next pass.
    bool ReplyTakenOnce() const override { return false; }
    // ResetTask: learn mode set again once the press information came.
    void ResetTask(CHardware& device) override;

    // What the press information reported (its number selects the press
    // data read), and the number of the curve the operation rows count from.
    int32_t PressNumber = 0;
    char PressVersion[40] = {};
    int32_t BaseCurveNumber = 0;

private:
    void Begin(CHardware& d);
    bool Step(CHardware& d);
    void Connect(CHardware& d);
    bool WaitConnected(CHardware& d);
    void WaitPressInfo(CHardware& d);
    void SetTeachMode(CHardware& d);
    void FirstData(CHardware& d);
    void Operate(CHardware& d);
    // The partner more than 10 curves behind: its teach curves are missing
    // (text and restart; true).
    bool PartnerBehind(CHardware& d);

    bool open_ = false;           // the line is connected
    bool activePartner_ = false;  // the partner runs its machine
};

// The machine of a PressCOM device; null for a device of another kind.
CSlpcTask* SlpcTaskOf(CHardware& device);

std::unique_ptr<IDeviceTask> MakeSlpcTask();

}  // namespace zem
