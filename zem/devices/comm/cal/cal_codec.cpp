/*
 * Turns link commands into CAL text lines and feeds received lines back to the device's exchange.
 * Outgoing calls build a request, hand it to a sending exchange, let that fill it in and write the
 * formatted line; incoming frames are located, parsed and processed by a receiving exchange. The
 * link's response flags tie both directions together by command and index. Bypass control writes
 * no line here; it only moves the device's task state.
 */
#include "zem/devices/comm/cal/cal_codec.h"

#include <memory>
#include <string>
#include <vector>

#include "zem/devices/comm/cal/cal_line.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/frame_search.h"

namespace zem {

using namespace frames;

FrameLocation LocateCalLine(std::span<const uint8_t> buffer) {
    static constexpr uint8_t kEnd[] = {13};
    return StartEnd(buffer, FindEither(buffer, 0, 'S', 'P'), kEnd);
}

namespace {

// The ZEM7200 task's states around the bypass: idle, opening, closing.
constexpr int32_t kTaskOperate = 10;
constexpr int32_t kTaskBypassOpen = 20;
constexpr int32_t kTaskBypassClose = 26;

// A request of the command's parameter and index; mode 3 gives a command ("C"), the others a read.
std::unique_ptr<CCalRequest> RequestOf(const LinkCommand& command) {
    auto request = std::make_unique<CCalRequest>();
    request->Command = command.Command;
    request->Index = command.Index;
    request->Put = command.Mode == 3;
    return request;
}

}  // namespace

FrameLocation CCalCodec::Locate(const CDeviceLink&, std::span<const uint8_t> buffer) const {
    return LocateCalLine(buffer);
}

FrameReadResult CCalCodec::Read(CDeviceLink& link, std::span<const uint8_t> buffer,
                                const FrameLocation& at) const {
    std::unique_ptr<CCalRequest> request = ParseCalLine(buffer, 0, at.T + 1);
    if (!request) return link.Failed("Error CAL! read/parse data\n");
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({.Sending = false});
    if (!exchange) return FrameReadResult::Failed;
    // Copied before the move below, which leaves the request pointer null.
    const int32_t command = request->Command;
    const int32_t index = request->Index;
    exchange->SetCalRequest(std::move(request));
    exchange->ProcessReceived();
    // When the exchange asks again, neither the device nor the response flags record a reply, yet
    // the frame still counts as processed.
    if (!exchange->CalAsksAgain()) {
        if (ILinkDevice* device = link.Device()) device->MarkReply();
        // Index 999 is recorded as received, 1000 is not; the device's reply mark above is set for
        // both.
        if (index < 1000) link.ResponseFlags().MarkReceived(command, index);
    }
    try {
        exchange.reset();
    } catch (...) {
        CDeviceLink::Trace("Error CAL! free data\n");
    }
    return FrameReadResult::Processed;
}

bool CCalCodec::Send(CDeviceLink& link, const LinkCommand& command) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return true;  // nothing to send with
    std::unique_ptr<CCalRequest> request = RequestOf(command);
    // The flag, not the number, decides whether a value is attached, so a value of 0 can be sent.
    if (command.Flag) {
        request->Value = std::make_unique<CCalValue>();
        request->Value->Type = kCalInteger;
        request->Value->Integer = command.Value;
    }
    exchange->SetCalRequest(std::move(request));
    exchange->FillRequest();
    return SendLine(link, *exchange);
}

bool CCalCodec::SendData(CDeviceLink& link, const LinkCommand& command, std::span<const uint8_t> data) const {
    std::unique_ptr<ITelegramExchange> exchange = link.MakeExchange({});
    if (!exchange) return false;
    std::unique_ptr<CCalRequest> request = RequestOf(command);
    request->Value = std::make_unique<CCalValue>();
    request->Value->Type = kCalText;
    // The explicit length keeps zero bytes in the text; empty data still yields a text value, with
    // nothing in it.
    if (!data.empty()) request->Value->Text.assign(reinterpret_cast<const char*>(data.data()), data.size());
    exchange->SetCalRequest(std::move(request));
    exchange->FillRequest();
    return SendLine(link, *exchange);
}

bool CCalCodec::SendLine(CDeviceLink& link, ITelegramExchange& exchange) {
    CCalRequest* request = exchange.CalRequest();
    if (!request) return false;
    // Formats the request held by the exchange, so whatever FillRequest changed in it reaches the
    // line.
    const std::string line = FormatCalRequest(*request);
    if (!link.WriteFrame(std::vector<uint8_t>(line.begin(), line.end()))) return false;
    // Marked only after the write succeeded; a failed write leaves the flags untouched.
    link.ResponseFlags().MarkSent(request->Command, request->Index);
    return true;
}

bool CCalCodec::CheckNetworkReply(CDeviceLink& link, bool*) const { return AcceptedOnAFrame(link); }

// True means the state change was requested, not that the bypass is open.
bool CCalCodec::OpenBypass(CDeviceLink& link) const {
    ILinkDevice* device = link.Device();
    if (!device || device->GetTaskState() != kTaskOperate) return false;
    device->SetTaskState(kTaskBypassOpen);
    return true;
}

bool CCalCodec::CloseBypass(CDeviceLink& link) const {
    ILinkDevice* device = link.Device();
    // Closing also starts from state 10: straight after OpenBypass has set 20, this returns false
    // until the task state is 10 again.
    if (!device || device->GetTaskState() != kTaskOperate) return false;
    device->SetTaskState(kTaskBypassClose);
    return true;
}

bool CCalCodec::WriteThrough(CDeviceLink& link, std::span<const uint8_t> bytes) const {
    // Empty input is refused here because SendData would go on to send an empty text.
    if (bytes.empty()) return false;
    return SendData(link, {.Command = kCalBypassSend}, bytes);
}

const CCalCodec& CalCodec() {
    static const CCalCodec codec;
    return codec;
}

}  // namespace zem
