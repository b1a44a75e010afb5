/*
 * Carries one device's bytes over a serial port, a TCP socket, another link's bypass or a remote
 * program, and leaves their meaning to the codec the device supplies. Setup picks the transport
 * and stores device and codec, so it must precede Connect, which opens the line. Received bytes
 * gather at the end of rx_ in AppendReceived, and ParseLoop takes frames off its front through
 * ParseReceived. The mutex is recursive because connecting, writing and parsing call one another
 * on one thread; parsing_ stops a parse from starting inside another.
 */
#include "zem/devices/comm/device_link.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/serial_port.h"
#include "platform/variant.h"
#include "zem/base/trace_log.h"
#include "zem/db/data_record.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/comm/decimal_field.h"
#include "zem/model/data_object.h"

namespace zem {

CDeviceLink::CDeviceLink(vexo::IClock* clock)
    : clock_(clock ? clock : &vexo::SystemClock()), stopwatch_(*clock_), rx_(kRxBufferSize, 0) {
    // Started in the body, after the members are constructed, because the thread is handed this
    // link and may use it at once.
    thread_.Start(this);
}

CDeviceLink::~CDeviceLink() {
    // The thread goes before the transports, because a connect that it runs would use them.
    thread_.StopThread();
    if (serial_) {
        // No pause here: the port is closed and thrown away at once.
        if (serial_->IsOpen()) serial_->Close();
        serial_.reset();
    }
    if (socket_) {
        socket_->SetLink(nullptr);
        // Close shuts the socket down through socket_, so the pointer is reset only afterwards.
        if (connected_.load()) Close();
        socket_.reset();
    }
    remote_.reset();
}

// ---- set-up ----

std::string CDeviceLink::Setting(const char* name) const {
    // Without a device, row or record the text is empty, which Connect treats as no port to open.
    CDataObject* row = device_ ? device_->DeviceRow() : nullptr;
    if (!row || !row->GetRecord()) return {};
    return row->GetRecord()->GetString(name);
}

int32_t CDeviceLink::IntSetting(const char* name) const {
    CDataObject* row = device_ ? device_->DeviceRow() : nullptr;
    if (!row || !row->GetRecord()) return 0;
    vexo::Variant value = row->GetRecord()->GetValue(name);
    // A value that does not convert reads as 0, the same as a missing row, so callers cannot tell
    // either from a stored 0.
    if (value.ChangeType(vexo::VT_I4) < 0) return 0;
    return value.lVal;
}

bool CDeviceLink::BoolSetting(const char* name) const {
    CDataObject* row = device_ ? device_->DeviceRow() : nullptr;
    if (!row || !row->GetRecord()) return false;
    vexo::Variant value = row->GetRecord()->GetValue(name);
    if (value.ChangeType(vexo::VT_BOOL) < 0) return false;
    return value.boolVal != 0;
}

bool CDeviceLink::Setup(ILinkDevice* device, ILinkHost* view, bool portSearch) {
    try {
        connected_ = false;
        device_ = device;
        view_ = view;
        deviceType_ = device ? device->GetDeviceType() : 0;
        codec_ = device ? device->FrameCodec() : nullptr;
        portSearch_ = portSearch;
        portSearchStarted_ = false;
        portSearchPosition_ = 0;
        EmptyBuffer();
        serial_.reset();

        const LinkTransportFlags flags = device ? device->TransportFlags() : LinkTransportFlags{};
        // The first match wins, so the order is a priority. A device with both Network and Serial
        // uses TCP when TCPIPUSE is set and the serial port otherwise.
        if (flags.RemoteApp)
            kind_ = kLinkRemoteApp;
        else if (flags.Bypass && BoolSetting("BYPASSUSE"))
            kind_ = kLinkBypass;
        else if (flags.Network && BoolSetting("TCPIPUSE"))
            kind_ = kLinkTcp;
        else if (flags.Serial)
            kind_ = kLinkSerial;
        else if (flags.ExternalCfm)
            kind_ = kLinkExternalCfm;

        // Without a view there is no dispatcher to build a port or socket on. The transport kind
        // is still chosen, but a serial Connect will then return 0.
        if (!view_) return true;
        switch (kind_) {
            case kLinkSerial:
                serial_ = std::make_unique<CSerialMFC>(device_->GetSlot(), view_->Dispatcher(), clock_);
                view_->RegisterSerialDevice(device_->GetSlot(), device_);
                break;
            case kLinkTcp:
                socket_.reset();
                socket_ = std::make_unique<CSerialSocket>(this, view_->Dispatcher());
                break;
            case kLinkRemoteApp: {
                // The remote object must have been supplied before Setup, which does not create
                // it. Its receiver has to exist before the link is registered with the view, and
                // the sender follows.
                if (!remote_ || !remote_->CreateReceiver(*view_)) {
                    view_->ShowMessage(kNoComponentsText);
                    return false;
                }
                view_->RegisterRemoteLink(this);
                if (!remote_->CreateSender(*view_)) {
                    view_->ShowMessage(kNoComponentsText);
                    return false;
                }
                int32_t port = 0;
                CDataObject* row = device_->DeviceRow();
                // A port number from the remote side replaces the one in the device row: 3 is
                // stored as "COM3" and saved. ApplyRemotePort passes the number in the other
                // direction.
                if (remote_->LoadComPort(&port) && row && row->GetRecord()) {
                    char text[24];
                    std::snprintf(text, sizeof text, "COM%d", port);
                    row->GetRecord()->SetText("Port", text, false);
                    row->Save(false, true);
                }
                view_->RegisterRemoteDevice(device_);
                break;
            }
            default:
                break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- connection ----

void CDeviceLink::RequestConnect(uint8_t choosePort) {
    // The close runs on the caller's thread, including its pauses; only the connect is left to the
    // worker thread.
    if (connected_.load()) Close();
    QueueConnect(choosePort);
}

void CDeviceLink::QueueConnect(uint8_t choosePort) {
    // A request while another is pending is dropped.
    thread_.RequestConnect(choosePort);
}

// Returns 1 on success and 0 on failure, exceptions included. For TCP, 1 means only that the
// connect has been started: online_ is still false then, and Write refuses to send until it is
// set. The bypass likewise returns with online_ false.
int32_t CDeviceLink::Connect(uint8_t choosePort) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
        if (device_) device_->SetNoFreePort(false);
        EmptyBuffer();
        connected_ = false;
        online_ = false;
        flowToggle_ = false;
        if (!device_ || !device_->DeviceRow() || !device_->DeviceRow()->GetRecord()) return 0;
        CDataRecord* record = device_->DeviceRow()->GetRecord();
        lineAddress_ = Codec().LineAddress(*this);

        switch (kind_) {
            case kLinkSerial: {
                online_ = true;
                if (choosePort && portSearch_) {
                    // The position survives between calls, so each request moves on to the next
                    // free port. With ranks 1 to 3 and rank 2 in use, successive calls choose rank
                    // 1, then rank 3, then none.
                    if (!portSearchStarted_) {
                        portSearchPosition_ = 0;
                        portSearchStarted_ = true;
                    }
                    CComPortList* ports = view_ ? view_->PortList() : nullptr;
                    ComPortEntry* port = ports ? ports->FindFreePort(&portSearchPosition_) : nullptr;
                    if (!port) device_->SetNoFreePort(true);
                    record->SetText("Port", port ? port->name : "", false);
                }
                if (device_->NoFreePort()) {
                    // Back to 0, so that the next request searches from the first port again.
                    portSearchPosition_ = 0;
                    return 0;
                }
                if (!serial_) return 0;
                const std::string port = Setting("Port");
                if (port.empty()) return 0;
                // Windows opens COM10 and above only with this device prefix; the lower numbers
                // accept it too.
                const std::string path = "\\\\.\\" + port;
                if (serial_->Open(path.c_str(), view_, 0, 0, 0, 0) != vexo::win32::kSuccess) return 0;
                // Set before the line is configured, because Close touches the port only while
                // connected_ is true. A failing Configure would otherwise leave the port open.
                connected_ = true;
                if (const int32_t mode = Codec().OpenFlowControl(); mode >= 0) serial_->SetFlowControl(mode);
                serial_->SetReadMode(0);
                const int32_t rc = serial_->Configure(static_cast<uint32_t>(IntSetting("BaudRate")),
                                                      static_cast<uint8_t>(IntSetting("ByteSize")),
                                                      static_cast<uint8_t>(IntSetting("Parity")),
                                                      static_cast<uint8_t>(IntSetting("StopBits")));
                if (rc == vexo::win32::kSuccess) return 1;
                Close();
                return 0;
            }
            case kLinkTcp: {
                if (!socket_) return 0;
                socket_->Close();
                if (!socket_->Create(0, SOCK_STREAM,
                                     FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                                     nullptr))
                    return 0;
                socket_->SetLink(this);
                const std::string host = Setting("TCPIPURL");
                const int32_t port = IntSetting("TCPIPPORT");
                // A non-blocking connect normally reports failure with WSAEWOULDBLOCK while the
                // handshake is still going on, so that error counts as a started connection.
                if (!socket_->Connect(host.c_str(), static_cast<uint16_t>(port)) &&
                    WSAGetLastError() != WSAEWOULDBLOCK) {
                    connected_ = false;
                    return 0;
                }
                connected_ = true;
                return 1;
            }
            case kLinkBypass: {
                CDeviceLink* first = device_->FirstDeviceLink();
                // The bypass runs over the device's first link; comparing with this keeps a link
                // from tunnelling through itself.
                if (first && first != this && first->OpenBypass()) {
                    connected_ = true;
                    return 1;
                }
                return 0;
            }
            case kLinkRemoteApp:
                if (remote_) remote_->SetGroupName(Setting("RemoteAppName"));
                connected_ = true;
                if (remote_) remote_->Start();
                return 1;
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

// The transport is shut down only while connected_ is true, but the resets after the switch run in
// every case, so a second call merely clears the state again. The lock is held through the pauses,
// and other threads that need it wait that long.
void CDeviceLink::Close() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (connected_.load()) {
        switch (kind_) {
            case kLinkSerial:
                if (serial_) {
                    clock_->SleepMs(kSerialCloseMs);
                    serial_->PurgeBuffers();
                    serial_->Close();
                }
                break;
            case kLinkTcp:
                if (socket_) {
                    try {
                        socket_->ShutDown(SD_BOTH);
                        clock_->SleepMs(kSocketCloseMs);
                        socket_->SetLink(nullptr);
                        socket_->Close();
                        clock_->SleepMs(kSocketCloseMs);
                    } catch (...) {
                        vexo::DebugOutput("Network close Error\n");
                    }
                }
                break;
            case kLinkBypass: {
                CDeviceLink* first = device_ ? device_->FirstDeviceLink() : nullptr;
                if (first && first != this) first->CloseBypass();
                break;
            }
            case kLinkRemoteApp:
                if (remote_) remote_->TerminateAll();
                break;
            default:
                break;
        }
    }
    connected_ = false;
    accepted_ = false;
    EmptyBuffer();
    online_ = false;
    // WriteSerial waits while this flag is set, so a write after the next connect must not find it
    // left over from the closed port.
    if (serial_) receiving_ = false;
    // A request that waited for the close may run now.
    thread_.Wake();
}

void CDeviceLink::ResetLine() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only a connected serial line is reset. On a socket or bypass the received bytes stay, and
    // the retry in WriteFrame or WriteRetried simply sends again.
    if (kind_ != kLinkSerial || !connected_.load()) return;
    EmptyBuffer();
    if (serial_) serial_->PurgeBuffers();
}

bool CDeviceLink::InitNetwork() { return Codec().InitNetwork(*this); }

bool CDeviceLink::SendListen() {
    if (!Codec().SendListen(*this)) return false;
    // While this is false, AppendReceived shows incoming bytes to CheckNetworkReply before it lets
    // them reach the frame parser.
    accepted_ = false;
    return true;
}

bool CDeviceLink::CheckNetworkReply(bool* acceptAll) {
    bool all = false;
    const bool result = Codec().CheckNetworkReply(*this, &all);
    if (acceptAll) *acceptAll = all;
    return result;
}

bool CDeviceLink::OpenBypass() { return Codec().OpenBypass(*this); }

bool CDeviceLink::CloseBypass() { return Codec().CloseBypass(*this); }

void CDeviceLink::ApplyRemotePort() {
    if (!device_ || !device_->TransportFlags().RemoteApp) return;
    const std::string port = Setting("Port");
    int32_t number = 0;
    // The digits start after the three characters of "COM": "COM12" leaves "12", which is padded
    // to "0000000012" and read as 12. A text of three characters or fewer gives 0.
    if (port.size() > 3) {
        uint8_t field[10];
        WriteDecimalText(field, 10, std::string_view(port).substr(3));
        number = ReadDecimal(field, 10);
    }
    if (remote_) remote_->SaveComPort(number);
    RequestConnect(0);
}

// ---- sending ----

bool CDeviceLink::Write(const uint8_t* data, size_t length) {
    // Serial needs only connected_, since Connect sets online_ there itself. TCP and bypass test
    // online_, because their Connect returns before the line is ready for data. The remaining
    // kinds carry no bytes here and return false.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    switch (kind_) {
        case kLinkSerial:
            if (serial_ && connected_.load()) return WriteSerial(data, length, kWriteTimeoutMs) == 0;
            return false;
        case kLinkTcp:
            if (socket_ && online_.load()) return socket_->Send(data, static_cast<int>(length), 0) > 0;
            return false;
        case kLinkBypass: {
            if (!online_.load()) return false;
            CDeviceLink* first = device_ ? device_->FirstDeviceLink() : nullptr;
            return first && first != this && first->WriteThrough(data, length);
        }
        default:
            return false;
    }
}

int32_t CDeviceLink::WriteSerial(const uint8_t* data, size_t length, uint32_t timeoutMs) {
    if (!serial_) return vexo::win32::kInvalidHandle;
    // A read of the same port is under way; the wait is bounded by the
    // write's own time-out.
    const uint64_t until = clock_->NowMs() + timeoutMs;
    while (receiving_.load()) {
        Trace("\n*** SEND: WAIT WHILE RECIEVING DATA***\n");
        // Giving up here returns with nothing written. The deadline is tested before the sleep, so
        // a time-out of 0 fails at once while a read is running.
        if (clock_->NowMs() >= until) return vexo::win32::kTimeout;
        clock_->SleepMs(kWriteWaitMs);
    }
    if (halfDuplex_) {
        // The previous frame must have left before the line turns again.
        if (pausePending_) FinishTransmit();
        // Flow control is 0 while the frame goes out, and FinishTransmit sets it to 4 afterwards.
        // Start and length of the pause are noted before the write, so time spent inside the write
        // counts towards the pause.
        serial_->SetFlowControl(0);
        pausePending_ = true;
        sendStartMs_ = stopwatch_.GetElapsedMs();
        // The pause grows with the frame length and rests on a fixed baud constant, not on the
        // BaudRate setting. Widening to 64 bits first keeps the product from overflowing 32 bits.
        pauseLengthMs_ = static_cast<int64_t>(length) * kPauseBytesFactor / kPauseBaud;
    }
    serial_->Write(data, static_cast<uint32_t>(length), nullptr, timeoutMs);
    // The outcome is taken from the port's last error, and Write counts 0 as success.
    return serial_->GetLastError();
}

void CDeviceLink::FinishTransmit() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!pausePending_ || !halfDuplex_) return;
    const int64_t end = sendStartMs_ + pauseLengthMs_;
    // Only the rest of the pause is slept: for a frame sent at 1000 ms with a 20 ms pause, a call
    // at 1015 ms sleeps 5 ms. The clock is read again after each sleep in case it ended early.
    for (int64_t now = stopwatch_.GetElapsedMs(); now < end; now = stopwatch_.GetElapsedMs())
        clock_->SleepMs(static_cast<uint64_t>(end - now));
    if (serial_) serial_->SetFlowControl(4);
    sendStartMs_ = 0;
    pauseLengthMs_ = 0;
    pausePending_ = false;
}

// Reached from another link's Write when that link uses the bypass, so the codec applied here is
// the one of the link that owns the real line.
bool CDeviceLink::WriteThrough(const uint8_t* data, size_t length) {
    if (!data || !length) return false;
    return Codec().WriteThrough(*this, {data, length});
}

std::unique_ptr<ITelegramExchange> CDeviceLink::MakeExchange(const ExchangeArgs& args) {
    // Callers must expect null when no factory is set.
    if (!factory_) return nullptr;
    return factory_->MakeExchange(deviceType_, args);
}

bool CDeviceLink::SendData(int32_t command, int32_t mode, int32_t index, const uint8_t* data,
                           int32_t length) {
    // A null pointer or a length of 0 or less becomes an empty span; a negative length cast to
    // size_t would otherwise describe a huge one.
    const std::span<const uint8_t> bytes = data && length > 0
                                               ? std::span<const uint8_t>(data, static_cast<size_t>(length))
                                               : std::span<const uint8_t>();
    return Codec().SendData(*this, LinkCommand{command, mode, index}, bytes);
}

bool CDeviceLink::SendCommand(int32_t command, int32_t mode, int32_t index, int32_t value, uint8_t flag) {
    return Codec().Send(*this, LinkCommand{command, mode, index, value, flag});
}

bool CDeviceLink::WriteFrame(const std::vector<uint8_t>& frame) {
    // Two attempts in all. The line is also reset after the second failure, so no partial reply
    // stays in the serial buffer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Write(frame.data(), frame.size())) return true;
        ResetLine();
    }
    return false;
}

// The retry flag belongs to the caller and outlives the call. The first failure sets it, resets
// the line and sends all parts again from the first, even when only the second part failed. A
// failure with the flag already set returns false and leaves it set, so the next call gets a
// single attempt until a success clears it.
bool CDeviceLink::WriteRetried(std::atomic<bool>& retry, std::span<const std::span<const uint8_t>> parts) {
    for (;;) {
        bool written = true;
        for (std::span<const uint8_t> part : parts) {
            // An empty part (a request without payload) is not written: a
            // socket or the bypass would count 0 bytes sent as a failure.
            if (part.empty()) continue;
            if (!Write(part.data(), part.size())) {
                written = false;
                break;
            }
        }
        if (written) {
            retry = false;
            return true;
        }
        if (retry.load()) return false;
        retry = true;
        ResetLine();
    }
}

// ---- receiving ----

void CDeviceLink::Trace(const char* text) { g_traceLog.TraceF("%s", text); }

bool CDeviceLink::OnSerialEvent() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!serial_) return false;
    if (serial_->IsEventPending()) {
        receiving_ = true;
        std::vector<uint8_t> local(kReadTotal);
        size_t total = 0;
        uint32_t got = 0;
        // Reading ends at the first empty read or when another full chunk might not fit. With a
        // chunk of 100 and a total of 1000, it would stop once 900 bytes are held.
        do {
            got = 0;
            serial_->Read(local.data() + total, kReadChunk, &got, kReadTimeoutMs);
            total += got;
            if (got) {
                if (const uint64_t pause = Codec().ReadPauseMs(*this)) clock_->SleepMs(pause);
            }
        } while (got > 0 && total + kReadChunk < kReadTotal);
        // Both flags are cleared before the bytes are parsed, because handling a frame may send an
        // answer and WriteSerial would wait for receiving_ to drop.
        serial_->ClearEventPending();
        receiving_ = false;
        if (total) return AppendReceived(local.data(), total);
        return false;
    }
    // Without a new event, bytes still held get another try, such as a frame the codec chose to
    // keep.
    if (rxLength_ > 0) {
        bool first = false;
        ParseLoop(&first);
        return first;
    }
    return false;
}

void CDeviceLink::OnSocketReceive(const uint8_t* data, int32_t count) {
    // A negative count must not reach the cast, where it would become a huge size.
    if (count > 0) AppendReceived(data, static_cast<size_t>(count));
}

bool CDeviceLink::AppendReceived(const uint8_t* data, size_t count) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Codec().TogglesFlowControl() && serial_) {
        // Flips on every call, even when the bytes are then refused for want of a connection.
        // Connect clears the toggle, so the first block afterwards sets mode 2, the next one 0.
        flowToggle_ = !flowToggle_;
        serial_->SetFlowControl(flowToggle_ ? 2 : 0);
    }
    if (!connected_.load()) return false;
    if (!data) count = 0;
    const TextBuffer growing = Codec().GrowingText();
    const bool text = growing.Limit > 0;
    const size_t limit = text ? growing.Limit : kRxBufferSize;
    const size_t held = static_cast<size_t>(rxLength_);
    if (count && held + count >= limit && text && held) {
        // A message start whose end cannot arrive within the bound:
        // dropped, so that neither its rest nor the next message joins it.
        Trace(growing.OverlongTrace);
        EmptyBuffer();
    }
    // A block is appended whole or not at all. rxLength_ is read afresh instead of using held,
    // because the buffer may just have been emptied above.
    if (count && static_cast<size_t>(rxLength_) + count < limit) {
        const size_t needed = static_cast<size_t>(rxLength_) + count;
        // At least doubles the size, so that a long text does not resize for each block, but stays
        // within the limit: a buffer of 4,096 bytes that needs 5,000 grows to 8,192 if the limit
        // allows it.
        if (needed > rx_.size()) rx_.resize(std::min(limit, std::max(needed, 2 * rx_.size())), 0);
        std::memcpy(rx_.data() + rxLength_, data, count);
        rxLength_ += static_cast<int32_t>(count);
    }
    // Until the network side is accepted, the bytes go no further unless the reply check sets
    // acceptAll.
    if (!accepted_) {
        bool acceptAll = false;
        const bool result = CheckNetworkReply(&acceptAll);
        if (!acceptAll) return result;
    }
    bool first = false;
    ParseLoop(&first);
    return first;
}

void CDeviceLink::ParseLoop(bool* first) {
    // The caller learns the result of this first pass only; later frames in the same block are
    // handled in the loop without changing it.
    bool r = ParseReceived();
    *first = r;
    while (r && !(view_ && view_->IsClosing())) {
        // The devices are serviced between two passes, before the next frame is taken from the
        // buffer.
        if (view_) view_->ServiceDevices(0, 1, device_ ? device_->GetSlot() : 0);
        r = ParseReceived();
    }
}

void CDeviceLink::EmptyBuffer() {
    // A buffer that grew for a long text goes back to its normal size. Otherwise only the used
    // bytes are zeroed, which is enough because those behind rxLength_ are kept at zero.
    if (rx_.size() > kRxBufferSize) {
        rx_.assign(kRxBufferSize, 0);
        rx_.shrink_to_fit();
    } else {
        std::memset(rx_.data(), 0, static_cast<size_t>(rxLength_));
    }
    rxLength_ = 0;
}

void CDeviceLink::RemoveFront(size_t count) {
    if (count >= static_cast<size_t>(rxLength_)) {
        EmptyBuffer();
        return;
    }
    const size_t left = static_cast<size_t>(rxLength_) - count;
    // The ranges can overlap, hence memmove. Removing 4 of 10 bytes moves 6 to the front and
    // zeroes the 4 behind them.
    std::memmove(rx_.data(), rx_.data() + count, left);
    std::memset(rx_.data() + left, 0, static_cast<size_t>(rxLength_) - left);
    rxLength_ = static_cast<int32_t>(left);
}

// True asks ParseLoop for another pass; false means that nothing more can be taken for now.
bool CDeviceLink::ParseReceived() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The recursive mutex lets the same thread in again, so the flag is needed: a nested parse
    // could shift or free the bytes that the outer call's span still points at.
    if (parsing_) return false;
    parsing_ = true;
    // Clears the flag on every way out, exceptions included; left set, it would block all later
    // parsing.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{parsing_};
    try {
        const std::span<const uint8_t> buffer(rx_.data(), static_cast<size_t>(rxLength_));
        const FrameLocation at = Codec().Locate(*this, buffer);
        if (!at.End) return false;  // nothing, or a frame not yet complete
        if (!at.Start) {
            RemoveFront(at.E);  // bytes up to an end without a start
            return false;
        }
        bool result = false;
        // Without a factory no exchange can be made, so the frame counts as failed and is removed
        // below like any other failed one.
        const FrameReadResult read = factory_ ? Codec().Read(*this, buffer, at) : FrameReadResult::Failed;
        // Must return before the removal below, so that the frame stays in the buffer for a later
        // pass.
        if (read == FrameReadResult::Keep) return false;
        result = read == FrameReadResult::Processed;
        // An end position of 0 gives no place to cut, so the whole buffer is dropped.
        if (at.E == 0) {
            EmptyBuffer();
            return result;
        }
        try {
            // Bytes behind the frame make the result true even when the frame itself failed, so
            // that the next one is still read. With 30 bytes held and an end at 20, 10 remain and
            // the loop goes on; with exactly 20 held, the result depends on the frame alone.
            if (at.E < static_cast<size_t>(rxLength_)) {
                RemoveFront(at.E);
                result = true;
            } else {
                EmptyBuffer();
            }
        } catch (...) {
            Trace("Error copy/free databuffers\n");
            EmptyBuffer();
            return false;
        }
        return result;
    } catch (...) {
        EmptyBuffer();
        return false;
    }
}

FrameReadResult CDeviceLink::Failed(const char* trace, FrameReadResult result) {
    Trace(trace);
    return result;
}

FrameReadResult CDeviceLink::Processed(ITelegramExchange& exchange) {
    exchange.ProcessReceived();
    // Marked only after processing, so an exception in the exchange leaves the reply unmarked.
    if (device_) device_->MarkReply();
    return FrameReadResult::Processed;
}

bool CDeviceLink::ReceiveRemoteCurve(const IpcRecord& record) {
    std::unique_ptr<ITelegramExchange> exchange = MakeExchange({.Sending = false});
    if (exchange) exchange->StoreQmvRecord(record);
    return true;
}

bool CDeviceLink::ReceiveRemoteCurve(const uint8_t* data, size_t size) {
    // The size must match exactly, because FromBytes receives only the pointer and cannot check
    // it.
    if (!data || size != IpcRecord::kSize) return false;
    return ReceiveRemoteCurve(IpcRecord::FromBytes(data));
}

// Searches backwards for a match lying wholly before endPosition: for 2 bytes and an end of 10 the
// first place tried is 8. An end smaller than count finds nothing and gives -1.
int32_t CDeviceLink::FindLastInBuffer(const uint8_t* bytes, int32_t count, int32_t endPosition) const {
    if (!bytes || count <= 0 || endPosition > rxLength_) return -1;
    for (int32_t p = endPosition - count; p >= 0; --p)
        if (std::memcmp(rx_.data() + p, bytes, count) == 0) return p;
    return -1;
}

int32_t CDeviceLink::FindFirstInBuffer(const uint8_t* bytes, int32_t count, int32_t startPosition) const {
    if (!bytes || count <= 0 || startPosition < 0) return -1;
    // The bound keeps each comparison within the received bytes, so a start too close to the end
    // gives -1.
    for (int32_t p = startPosition; p + count <= rxLength_; ++p)
        if (std::memcmp(rx_.data() + p, bytes, count) == 0) return p;
    return -1;
}

}  // namespace zem
