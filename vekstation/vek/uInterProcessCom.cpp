/*
 * Creates a sender and a receiver control and turns their events into a connected flag and calls
 * of the series handlers. A received block is decoded, checked by HandleRecord and posted as a
 * start or stop; an outgoing value is posted too and encoded when the post runs. Posts reach the
 * object through self_, which the destructor nulls, so those still waiting then do nothing.
 */
#include "vekstation/vek/uInterProcessCom.h"

#include <cstdio>
#include <cstring>

#include "nexolink/create_control.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "vekstation/vek/uTrace.h"

namespace vek {

namespace {

std::string CreateFailedText(const std::string& classId, nexolink::HResult result) {
    char hr[16];
    // The cast lets a negative result print as eight hex digits; with the prefix and the
    // terminator that takes 11 of the 16 bytes.
    std::snprintf(hr, sizeof hr, "0x%08X", static_cast<uint32_t>(result));
    return "Nexolink control " + classId + " cannot be created (HResult " + hr + ")";
}

int32_t ReadLittleEndian(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24
    // would not fit a signed int. The bytes 2C 01 00 00 give 300 on a host of any byte order.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void WriteLittleEndian(int32_t v, uint8_t* p) {
    const auto u = static_cast<uint32_t>(v);
    // Shifting the unsigned copy keeps negative values exact: -1 becomes four bytes FF, which
    // ReadLittleEndian turns back into -1.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

EIpcCreateFailed::EIpcCreateFailed(const std::string& classId, nexolink::HResult result)
    : std::runtime_error(CreateFailedText(classId, result)), ClassId(classId), Result(result) {}

int ReportCreateFailure(const EIpcCreateFailed& e, vexo::IUserPrompt* prompt) {
    vexo::IUserPrompt& p = prompt ? *prompt : vexo::UserPrompt();
    p.MessageBox(e.what(), "vekStation", vexo::MB_OK | vexo::MB_ICONERROR);
    return 1;
}

TInterprocessCom::TInterprocessCom(vexo::IUiDispatcher& ui, vexo::IUserPrompt* prompt, TTrace* trace)
    : ui_(ui), prompt_(prompt), trace_(trace), self_(std::make_shared<TInterprocessCom*>(this)) {
    auto create = [&](const char* classId) {
        nexolink::HResult hr = nexolink::kS_OK;
        auto control = nexolink::CreateControl(classId, &hr);
        // A null control is what marks the failure; hr only supplies the code for the message.
        if (!control) throw EIpcCreateFailed(classId, hr);
        control->SetDispatcher(&ui_);
        return control;
    };
    sender_ = create(nexolink::kSenderClassId);
    receiver_ = create(nexolink::kReceiverClassId);
    // A control can be created and still not offer the sender role. Creation left no error code
    // for that case, so a fixed one is reported.
    if (!sender_->AsSender())
        throw EIpcCreateFailed(nexolink::kSenderClassId, nexolink::kCLASS_E_CLASSNOTAVAILABLE);
    if (!receiver_->AsReceiver())
        throw EIpcCreateFailed(nexolink::kReceiverClassId, nexolink::kCLASS_E_CLASSNOTAVAILABLE);
    // The group name and both event sinks are set before CallRemote, so that a reply to the call
    // finds this object already listening.
    receiver_->AsReceiver()->SetGroupName(kHostGroup);
    sender_->AsSender()->Advise(this);
    receiver_->AsReceiver()->Advise(this);
    CallRemote();
}

TInterprocessCom::~TInterprocessCom() {
    *self_ = nullptr;
    // The sinks are removed before the controls are freed, so that freeing them sends no event
    // into an object that is being destroyed.
    if (sender_ && sender_->AsSender()) sender_->AsSender()->Advise(nullptr);
    if (receiver_ && receiver_->AsReceiver()) receiver_->AsReceiver()->Advise(nullptr);
    sender_.reset();
    receiver_.reset();
}

TTrace& TInterprocessCom::Trace() const { return trace_ ? *trace_ : GlobalTrace(); }

void TInterprocessCom::Post(std::function<void(TInterprocessCom&)> fn) {
    std::weak_ptr<TInterprocessCom*> self = self_;
    ui_.Post([self, fn = std::move(fn)] {
        // Both tests are needed: lock fails once self_ is gone, and the inner pointer is null once
        // the destructor has begun.
        if (auto p = self.lock(); p && *p) fn(**p);
    });
}

void TInterprocessCom::CallRemote() {
    Trace().Add("IPC CallGroup ->");
    sender_->AsSender()->CallGroup(kRemoteGroup);
}

void TInterprocessCom::SetConnected(bool connected) {
    connected_ = connected;
    if (OnConnectedChanged) OnConnectedChanged(connected);
}

void TInterprocessCom::SendValue(int32_t value) {
    Post([value](TInterprocessCom& ipc) {
        // connected_ is read inside the post, on the main thread, so a caller on another thread
        // never touches it. A value that finds no connection is dropped and not kept for later.
        if (!ipc.connected_) return;
        uint8_t block[kIpcRecordSize];
        EncodeRecord({1, 0, value}, block);
        ipc.sender_->AsSender()->SendData(block, kIpcRecordSize);
    });
}

void TInterprocessCom::onReceiverReply() {
    Trace().Add("Get IPCSenderonReceiverReply -- IPC Connected");
    SetConnected(true);
}

void TInterprocessCom::OnReceiverDestroyed() {
    Trace().Add("Get IPCSenderReceiverDestroyed -- IPC Disconnected");
    SetConnected(false);
}

void TInterprocessCom::OnReceiveCall() {
    Trace().Add("Get IPCReceiverReceiveCall");
    // An incoming call shows that the other side is present, so the call from the constructor,
    // which may have reached nobody, is made again. The test on connected_ keeps two connected
    // programs from answering each other's calls endlessly.
    if (!connected_) CallRemote();
}

void TInterprocessCom::OnReceiveData(const void* pData, int16_t DataSize) {
    IpcRecord record;
    if (!DecodeRecord(pData, DataSize, &record)) {
        Trace().Add("IPC block of " + std::to_string(DataSize) + " bytes dropped");
        return;
    }
    HandleRecord(record);
}

bool TInterprocessCom::DecodeRecord(const void* data, int size, IpcRecord* record) {
    // A negative size fails this test as well. On false the record is left untouched.
    if (!data || size < kIpcRecordSize) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    record->Kind = ReadLittleEndian(p);
    record->Command = ReadLittleEndian(p + 4);
    record->Value = ReadLittleEndian(p + 8);
    return true;
}

void TInterprocessCom::EncodeRecord(const IpcRecord& record, uint8_t out[kIpcRecordSize]) {
    WriteLittleEndian(record.Kind, out);
    WriteLittleEndian(record.Command, out + 4);
    WriteLittleEndian(record.Value, out + 8);
}

void TInterprocessCom::HandleRecord(const IpcRecord& record) {
    // Records of Kind 1 are results that this side sends itself, so a received one is ignored.
    if (record.Kind != 0) return;
    if (record.Command == 0)
        Post([](TInterprocessCom& ipc) { ipc.RunSeriesCall(ipc.OnStartSeries, "start"); });
    else if (record.Command == 1)
        Post([](TInterprocessCom& ipc) { ipc.RunSeriesCall(ipc.OnStopSeries, "stop"); });
}

void TInterprocessCom::RunSeriesCall(const std::function<void()>& call, const char* what) {
    // The handler is looked up when the post runs, so one that was never set, or was cleared
    // meanwhile, is skipped.
    if (!call) return;
    try {
        call();
    } catch (const std::exception& e) {
        // Traced before the box is shown, so the entry does not wait for the user. Catching here
        // keeps the exception from reaching the dispatcher that runs the post.
        Trace().Add(std::string("IPC series ") + what + " failed: " + e.what());
        vexo::IUserPrompt& prompt = prompt_ ? *prompt_ : vexo::UserPrompt();
        prompt.MessageBox(e.what(), "vekStation", vexo::MB_OK | vexo::MB_ICONERROR);
    }
}

}  // namespace vek
