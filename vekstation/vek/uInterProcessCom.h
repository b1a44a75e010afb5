// vekStation's side of the link to ZEM over Nexolink: its receiver joins
// "vekStationHostProcess", its sender calls ZEM's "vekStationRemoteProcess";
// ZEM's command records start and stop the QMV data series, and the peak
// force of every logged crimp goes back to ZEM.
//
// The controls belong to the main thread (the dispatcher given): every event
// runs there. SendValue may be called from any thread; it posts the send, so
// values reach ZEM in the order they were given. A received start or stop
// is posted too, so ZEM's SendData returns before a press initialisation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "nexolink/nexolink.h"

namespace vexo {
class IUiDispatcher;
class IUserPrompt;
}  // namespace vexo

namespace vek {

class TTrace;

// The record both programs exchange: three little-endian int32.
struct IpcRecord {
    int32_t Kind = 0;     // 0 command to vekStation, 1 result from it
    int32_t Command = 0;  // Kind 0: 0 start the QMV data series, 1 stop it
    int32_t Value = 0;    // Kind 1: the peak force FP
};
constexpr int kIpcRecordSize = 12;

// A Nexolink control could not be created (the module not registered).
class EIpcCreateFailed : public std::runtime_error {
public:
    EIpcCreateFailed(const std::string& classId, nexolink::HResult result);
    const std::string ClassId;
    const nexolink::HResult Result;
};

// The program's start when a control cannot be created: an error box (the
// program-wide prompt when null) naming the class id and the HResult; the
// result is the exit status, 1.
int ReportCreateFailure(const EIpcCreateFailed& e, vexo::IUserPrompt* prompt = nullptr);

class TInterprocessCom : public nexolink::IIPCReceiverEvents, public nexolink::IIPCSenderEvents {
public:
    static constexpr char kHostGroup[] = "vekStationHostProcess";
    static constexpr char kRemoteGroup[] = "vekStationRemoteProcess";

    // Creates the sender, then the receiver (EIpcCreateFailed when one
    // cannot be made), joins the host group and calls ZEM's group. The
    // dispatcher, prompt and trace (the global trace when null) are not
    // owned and outlive the object; the prompt shows a failed series start.
    TInterprocessCom(vexo::IUiDispatcher& ui, vexo::IUserPrompt* prompt = nullptr, TTrace* trace = nullptr);
    // Frees the sender, then the receiver (which tells every sender so).
    ~TInterprocessCom() override;
    TInterprocessCom(const TInterprocessCom&) = delete;
    TInterprocessCom& operator=(const TInterprocessCom&) = delete;

    // Any thread: {1, 0, value} to ZEM while connected (checked when the
    // posted send runs on the main thread).
    void SendValue(int32_t value);
    bool Connected() const { return connected_; }
    // The status bar's panel: "IPC Connected" or empty.
    std::string StatusText() const { return connected_ ? "IPC Connected" : ""; }

    // The main form's series start and stop (run on the main thread; an
    // exception of the start ends in an error box and the trace), and its
    // display of the connected state.
    std::function<void()> OnStartSeries;
    std::function<void()> OnStopSeries;
    std::function<void(bool connected)> OnConnectedChanged;

    // Kind 0: Command 0 posts the start, 1 the stop; anything else nothing.
    void HandleRecord(const IpcRecord& record);
    // The record of a block: its first 12 bytes; false for a shorter block.
    static bool DecodeRecord(const void* data, int size, IpcRecord* record);
    static void EncodeRecord(const IpcRecord& record, uint8_t out[kIpcRecordSize]);

    // Nexolink events.
    void onReceiverReply() override;
    void OnReceiverDestroyed() override;
    void OnReceiveCall() override;
    void OnReceiveData(const void* pData, int16_t DataSize) override;

private:
    void SetConnected(bool connected);
    void CallRemote();
    void Post(std::function<void(TInterprocessCom&)> fn);
    void RunSeriesCall(const std::function<void()>& call, const char* what);
    TTrace& Trace() const;

    vexo::IUiDispatcher& ui_;
    vexo::IUserPrompt* prompt_;
    TTrace* trace_;
    std::unique_ptr<nexolink::INexolinkControl> sender_;
    std::unique_ptr<nexolink::INexolinkControl> receiver_;
    bool connected_ = false;
    // What posted calls reach; emptied when the object goes.
    std::shared_ptr<TInterprocessCom*> self_;
};

}  // namespace vek
