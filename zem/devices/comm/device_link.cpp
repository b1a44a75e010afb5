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
#include "zem/devices/comm/cal/cal_line.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/comm/zem/zem_frame_reader.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {

// Header layouts of the families (offsets inside the header telegram).
constexpr size_t kTorvaHeader = 18;  // tag 0, length 6, command 11, machine 15
constexpr size_t kTorvaLengthAt = 6;
constexpr size_t kTorvaCommandAt = 11;
constexpr size_t kRz58Header = 32;  // lead 0, tag 1, length 7, command 12
constexpr size_t kRz58LengthAt = 7;
constexpr size_t kRz58CommandAt = 12;
constexpr size_t kRz58Overhead = 37;
constexpr size_t kRz58Tail = 5;       // FF FF CR and two checksum characters
constexpr size_t kCfmVelaHeader = 4;  // command 0, machine 1, length 2 (LE16)
constexpr size_t kUvoHeader = 2;      // address 0, command 1

constexpr uint8_t kTalker[] = "<TALKER";
constexpr uint8_t kTalkMc[] = "<TALKMC";

// The retry flags of the writers that repeat once, one for the program each.
std::atomic<bool> g_rz58Retry{false};
std::atomic<bool> g_uvoRetry{false};
std::atomic<bool> g_sleRetry{false};

std::atomic<bool>* RetryFlagOf(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Rz58:
            return &g_rz58Retry;
        case DeviceFamily::Uvo:
            return &g_uvoRetry;
        case DeviceFamily::Sle:
            return &g_sleRetry;
        default:
            return nullptr;
    }
}

bool IsZem(int32_t type) {
    return type == kDeviceZem7101 || type == kDeviceZem7103Lsa || type == kDeviceLsa ||
           type == kDeviceZem7102 || type == kDeviceZem7103 || type == kDeviceZem710x;
}

std::span<const uint8_t> BytesOf(ITelegram* telegram) {
    if (!telegram || telegram->GetLength() <= 0) return {};
    return {telegram->GetData(), static_cast<size_t>(telegram->GetLength())};
}

std::span<const uint8_t> DynamicBytesOf(ITelegram* telegram) {
    if (!telegram || telegram->GetDynamicLength() <= 0 || !telegram->GetDynamicData()) return {};
    return {telegram->GetDynamicData(), static_cast<size_t>(telegram->GetDynamicLength())};
}

}  // namespace

DeviceFamily FamilyOfDeviceType(int32_t deviceType) {
    if (IsZem(deviceType)) return DeviceFamily::Zem;
    switch (deviceType) {
        case kDeviceTorva:
            return DeviceFamily::Torva;
        case kDeviceQmv:
            return DeviceFamily::Qmv;
        case kDeviceUvo:
            return DeviceFamily::Uvo;
        case kDeviceSle:
            return DeviceFamily::Sle;
        case kDeviceRz58:
            return DeviceFamily::Rz58;
        case kDeviceZem7200:
            return DeviceFamily::Cal;
        case kDeviceSlpc:
            return DeviceFamily::Slpc;
        case kDeviceCfmVela:
            return DeviceFamily::CfmVela;
        default:
            return DeviceFamily::None;
    }
}

bool CDeviceLink::RetryFlag(DeviceFamily family) {
    std::atomic<bool>* flag = RetryFlagOf(family);
    return flag && flag->load();
}

CDeviceLink::CDeviceLink(vexo::IClock* clock)
    : clock_(clock ? clock : &vexo::SystemClock()), stopwatch_(*clock_), rx_(kRxBufferSize, 0) {
    thread_.Start(this);
}

CDeviceLink::~CDeviceLink() {
    thread_.StopThread();
    if (serial_) {
        // No pause here: the port is closed and thrown away at once.
        if (serial_->IsOpen()) serial_->Close();
        serial_.reset();
    }
    if (socket_) {
        socket_->SetLink(nullptr);
        if (connected_.load()) Close();
        socket_.reset();
    }
    remote_.reset();
}

// ---- set-up ----

std::string CDeviceLink::Setting(const char* name) const {
    CDataObject* row = device_ ? device_->DeviceRow() : nullptr;
    if (!row || !row->GetRecord()) return {};
    return row->GetRecord()->GetString(name);
}

int32_t CDeviceLink::IntSetting(const char* name) const {
    CDataObject* row = device_ ? device_->DeviceRow() : nullptr;
    if (!row || !row->GetRecord()) return 0;
    vexo::Variant value = row->GetRecord()->GetValue(name);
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
        portSearch_ = portSearch;
        portSearchStarted_ = false;
        portSearchPosition_ = 0;
        EmptyBuffer();
        serial_.reset();

        const LinkTransportFlags flags = device ? device->TransportFlags() : LinkTransportFlags{};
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
    if (connected_.load()) Close();
    QueueConnect(choosePort);
}

void CDeviceLink::QueueConnect(uint8_t choosePort) {
    // A request while another is pending is dropped.
    thread_.RequestConnect(choosePort);
}

int32_t CDeviceLink::Connect(uint8_t choosePort) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
        if (device_) device_->SetNoFreePort(false);
        EmptyBuffer();
        connected_ = false;
        online_ = false;
        sleToggle_ = false;
        if (!device_ || !device_->DeviceRow() || !device_->DeviceRow()->GetRecord()) return 0;
        CDataRecord* record = device_->DeviceRow()->GetRecord();
        if (deviceType_ == kDeviceSle) {
            const std::string id = Setting("MachineID");
            uint8_t field[10];
            WriteDecimalText(field, 10, id);
            sleAddress_ = static_cast<uint8_t>(ReadDecimal(field, 10) + 127);
        } else {
            sleAddress_ = 0;
        }

        switch (kind_) {
            case kLinkSerial: {
                online_ = true;
                if (choosePort && portSearch_) {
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
                    portSearchPosition_ = 0;
                    return 0;
                }
                if (!serial_) return 0;
                const std::string port = Setting("Port");
                if (port.empty()) return 0;
                const std::string path = "\\\\.\\" + port;
                if (serial_->Open(path.c_str(), view_, 0, 0, 0, 0) != vexo::win32::kSuccess) return 0;
                connected_ = true;
                if (deviceType_ == kDeviceRz58) serial_->SetFlowControl(4);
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
    if (serial_) receiving_ = false;
    // A request that waited for the close may run now.
    thread_.Wake();
}

void CDeviceLink::ResetLine() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (kind_ != kLinkSerial || !connected_.load()) return;
    EmptyBuffer();
    if (serial_) serial_->PurgeBuffers();
}

bool CDeviceLink::InitNetwork() {
    switch (deviceType_) {
        case kDeviceTorva:
        case kDeviceRz58: {
            uint8_t talker[10] = {'<', 'T', 'A', 'L', 'K', 'E', 'R', 0, 0, '>'};
            const std::string id = Setting("MachineID");
            for (size_t i = 0; i < 2 && i < id.size(); ++i) talker[7 + i] = static_cast<uint8_t>(id[i]);
            accepted_ = false;
            if (Write(talker, sizeof talker)) {
                clock_->SleepMs(kHandshakeMs);
                return true;
            }
            static constexpr uint8_t kTorvaListen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>', 13, 10};
            static constexpr uint8_t kRz58Listen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>', 0};
            const bool listened = deviceType_ == kDeviceTorva ? Write(kTorvaListen, sizeof kTorvaListen)
                                                              : Write(kRz58Listen, sizeof kRz58Listen);
            if (listened) {
                clock_->SleepMs(kHandshakeMs);
                if (Write(talker, sizeof talker)) return true;
            }
            return false;
        }
        case kDeviceHidden:
        case kDeviceExternalCfm:
            return false;
        default:
            accepted_ = true;
            return true;
    }
}

bool CDeviceLink::SendListen() {
    if (deviceType_ == kDeviceTorva || deviceType_ == kDeviceRz58) {
        static constexpr uint8_t kListen[] = {'<', 'L', 'I', 'S', 'T', 'E', 'N', '>'};
        if (!Write(kListen, sizeof kListen)) return false;
    }
    accepted_ = false;
    return true;
}

bool CDeviceLink::CheckNetworkReply(bool* acceptAll) {
    bool all = false;
    bool result;
    if (IsZem(deviceType_) || deviceType_ == kDeviceZem7200) {
        result = ParseReceived();
        accepted_ = result;
    } else if (deviceType_ == kDeviceTorva || deviceType_ == kDeviceRz58) {
        uint8_t expected[10];
        std::memcpy(expected, deviceType_ == kDeviceTorva ? kTalker : kTalkMc, 7);
        const std::string id = Setting("MachineID");
        expected[7] = id.size() > 0 ? static_cast<uint8_t>(id[0]) : 0;
        expected[8] = id.size() > 1 ? static_cast<uint8_t>(id[1]) : 0;
        expected[9] = '>';
        result = false;
        if (connected_.load() && rxLength_ >= 10 &&
            std::memcmp(rx_.data() + rxLength_ - 10, expected, sizeof expected) == 0) {
            Trace(deviceType_ == kDeviceTorva ? "RESPONSE TORVA INIT COMMUNICATION!\n"
                                              : "RESPONSE RZ58 INIT COMMUNICATION!\n");
            accepted_ = true;
            if (device_) device_->MarkReply();
            EmptyBuffer();
            result = true;
        }
    } else if (deviceType_ == kDeviceCfmVela) {
        result = accepted_;
    } else {
        all = true;
        accepted_ = true;
        result = true;
    }
    if (acceptAll) *acceptAll = all;
    return result;
}

bool CDeviceLink::OpenBypass() {
    if (deviceType_ != kDeviceZem7200 || !device_ || device_->GetTaskState() != 10) return false;
    device_->SetTaskState(20);
    return true;
}

bool CDeviceLink::CloseBypass() {
    if (deviceType_ != kDeviceZem7200 || !device_ || device_->GetTaskState() != 10) return false;
    device_->SetTaskState(26);
    return true;
}

void CDeviceLink::ApplyRemotePort() {
    if (!device_ || !device_->TransportFlags().RemoteApp) return;
    const std::string port = Setting("Port");
    int32_t number = 0;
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
            return first && first != this && first->WriteThroughCAL(data, length);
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
        if (clock_->NowMs() >= until) return vexo::win32::kTimeout;
        clock_->SleepMs(kWriteWaitMs);
    }
    if (halfDuplex_) {
        // The previous frame must have left before the line turns again.
        if (pausePending_) FinishTransmit();
        serial_->SetFlowControl(0);
        pausePending_ = true;
        sendStartMs_ = stopwatch_.GetElapsedMs();
        pauseLengthMs_ = static_cast<int64_t>(length) * kPauseBytesFactor / kPauseBaud;
    }
    serial_->Write(data, static_cast<uint32_t>(length), nullptr, timeoutMs);
    return serial_->GetLastError();
}

void CDeviceLink::FinishTransmit() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!pausePending_ || !halfDuplex_) return;
    const int64_t end = sendStartMs_ + pauseLengthMs_;
    for (int64_t now = stopwatch_.GetElapsedMs(); now < end; now = stopwatch_.GetElapsedMs())
        clock_->SleepMs(static_cast<uint64_t>(end - now));
    if (serial_) serial_->SetFlowControl(4);
    sendStartMs_ = 0;
    pauseLengthMs_ = 0;
    pausePending_ = false;
}

bool CDeviceLink::WriteThroughCAL(const uint8_t* data, size_t length) {
    if (deviceType_ != kDeviceZem7200 || !data || !length) return false;
    return SendCALData(16, 0, 0, data, static_cast<int32_t>(length));
}

std::unique_ptr<ITelegramExchange> CDeviceLink::MakeExchange(const ExchangeArgs& args) {
    if (!factory_) return nullptr;
    return factory_->MakeExchange(deviceType_, args);
}

bool CDeviceLink::SendCALData(int32_t command, int32_t mode, int32_t index, const uint8_t* data,
                              int32_t length) {
    if (deviceType_ != kDeviceZem7200) return false;
    std::unique_ptr<ITelegramExchange> exchange = MakeExchange(ExchangeArgs{});
    if (!exchange) return false;
    auto request = std::make_unique<CCalRequest>();
    request->Command = command;
    request->Index = index;
    request->Put = mode == 3;
    request->Value = std::make_unique<CCalValue>();
    request->Value->Type = kCalText;
    if (data && length > 0) request->Value->Text.assign(reinterpret_cast<const char*>(data), length);
    exchange->SetCalRequest(std::move(request));
    exchange->FillRequest();
    return SendCALFrame(*exchange);
}

bool CDeviceLink::SendCommand(int32_t command, int32_t mode, int32_t index, int32_t value, uint8_t flag) {
    if (codec_) return codec_->Send(*this, LinkCommand{command, mode, index, value, flag});
    const DeviceFamily family = FamilyOfDeviceType(deviceType_);
    if (family == DeviceFamily::Qmv) return SendToRemoteApp(command);
    if (family == DeviceFamily::None) return true;
    ExchangeArgs args;
    args.Sending = true;
    if (family == DeviceFamily::Slpc) {
        args.MessageKind = command;
        args.Value1 = value;
        args.Value2 = flag;
    }
    std::unique_ptr<ITelegramExchange> exchange = MakeExchange(args);
    if (!exchange) return true;  // nothing to send with
    ITelegram* header = exchange->Header();
    switch (family) {
        case DeviceFamily::Zem:
            if (!header) return false;
            header->GetData()[1] = static_cast<uint8_t>(command);
            exchange->CreatePackage(command, true);
            if (mode != 0)
                WriteDecimal(exchange->Header()->GetData() + 2, 4, 0);
            else
                exchange->FillRequest();
            return SendZEMFrame(*exchange);
        case DeviceFamily::Torva:
        case DeviceFamily::Rz58: {
            if (!header) return false;
            const size_t at = family == DeviceFamily::Torva ? kTorvaCommandAt : kRz58CommandAt;
            WriteDecimal(header->GetData() + at, 3, command);
            exchange->RecreatePackage(true);
            exchange->FillRequest();
            return family == DeviceFamily::Torva ? SendTORVAFrame(*exchange) : SendRZ58Frame(*exchange);
        }
        case DeviceFamily::Uvo:
            if (!header) return false;
            header->GetData()[1] = static_cast<uint8_t>(command);
            exchange->CreatePackage(command, true);
            exchange->FillRequest();
            return SendUVOFrame(*exchange);
        case DeviceFamily::Sle:
            exchange->CreatePackage(command, true);
            exchange->FillRequest();
            return SendSLEFrame(*exchange);
        case DeviceFamily::Cal: {
            auto request = std::make_unique<CCalRequest>();
            request->Command = command;
            request->Index = index;
            request->Put = mode == 3;
            if (flag) {
                request->Value = std::make_unique<CCalValue>();
                request->Value->Type = kCalInteger;
                request->Value->Integer = value;
            }
            exchange->SetCalRequest(std::move(request));
            exchange->FillRequest();
            return SendCALFrame(*exchange);
        }
        case DeviceFamily::Slpc:
            exchange->FillRequest();
            return SendSLPCFrame(*exchange);
        case DeviceFamily::CfmVela:
            if (!header) return false;
            header->GetData()[0] = static_cast<uint8_t>(command);
            exchange->RecreatePackage(true);
            exchange->FillRequest();
            return SendCFMVelaFrame(*exchange);
        default:
            return true;
    }
}

bool CDeviceLink::TwoAttempts(const std::vector<uint8_t>& frame) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Write(frame.data(), frame.size())) return true;
        ResetLine();
    }
    return false;
}

bool CDeviceLink::RetriedWrites(DeviceFamily family, std::span<const std::span<const uint8_t>> parts) {
    std::atomic<bool>& retry = *RetryFlagOf(family);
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

bool CDeviceLink::SendZEMFrame(ITelegramExchange& exchange) {
    try {
        ITelegram* header = exchange.Header();
        if (!header) return false;
        return TwoAttempts(BuildZemFrame(BytesOf(header), BytesOf(exchange.Telegram())));
    } catch (...) {
        return false;
    }
}

bool CDeviceLink::SendTORVAFrame(ITelegramExchange& exchange) {
    ITelegram* header = exchange.Header();
    if (!header) return false;
    return TwoAttempts(BuildTorvaFrame('#', BytesOf(header), BytesOf(exchange.Telegram())));
}

bool CDeviceLink::SendRZ58Frame(ITelegramExchange& exchange) {
    ITelegram* header = exchange.Header();
    if (!header) return false;
    const std::vector<uint8_t> frame = BuildRz58Frame(BytesOf(header), BytesOf(exchange.Telegram()));
    const std::span<const uint8_t> parts[] = {frame};
    return RetriedWrites(DeviceFamily::Rz58, parts);
}

bool CDeviceLink::SendCFMVelaFrame(ITelegramExchange& exchange) {
    ITelegram* header = exchange.Header();
    if (!header) return false;
    ITelegram* telegram = exchange.Telegram();
    return TwoAttempts(BuildCfmVelaFrame(BytesOf(header), BytesOf(telegram), DynamicBytesOf(telegram)));
}

bool CDeviceLink::SendUVOFrame(ITelegramExchange& exchange) {
    ITelegram* header = exchange.Header();
    if (!header) return false;
    const std::span<const uint8_t> parts[] = {
        BytesOf(header).first(std::min<size_t>(kUvoHeader, BytesOf(header).size())),
        BytesOf(exchange.Telegram())};
    return RetriedWrites(DeviceFamily::Uvo, parts);
}

bool CDeviceLink::SendSLEFrame(ITelegramExchange& exchange) {
    static constexpr uint8_t kCr[] = {13};
    const uint8_t address[] = {sleAddress_};
    const std::span<const uint8_t> parts[] = {address, BytesOf(exchange.Telegram()), kCr};
    return RetriedWrites(DeviceFamily::Sle, parts);
}

bool CDeviceLink::SendCALFrame(ITelegramExchange& exchange) {
    CCalRequest* request = exchange.CalRequest();
    if (!request) return false;
    const std::string line = FormatCalRequest(*request);
    if (!TwoAttempts(std::vector<uint8_t>(line.begin(), line.end()))) return false;
    responseFlags_.MarkSent(request->Command, request->Index);
    return true;
}

bool CDeviceLink::SendSLPCFrame(ITelegramExchange& exchange) {
    return TwoAttempts(BuildSlpcFrame(exchange.SlpcText()));
}

bool CDeviceLink::SendToRemoteApp(int32_t command) {
    if (!connected_.load() || !remote_) return false;
    IpcRecord record;
    switch (command) {
        case kQmvCallPressProgram:
            remote_->CallGroup(IPressProgramLink::kHostGroup);
            return true;
        case kQmvRelayStart:
            break;
        case kQmvRelayStop:
            record.Command = 1;
            break;
        default:
            return false;
    }
    uint8_t bytes[IpcRecord::kSize];
    record.ToBytes(bytes);
    remote_->SendData(bytes, sizeof bytes);
    return true;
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
        do {
            got = 0;
            serial_->Read(local.data() + total, kReadChunk, &got, kReadTimeoutMs);
            total += got;
            if (got) {
                if (deviceType_ == kDeviceRz58 && !accepted_)
                    clock_->SleepMs(10);
                else if (deviceType_ == kDeviceCfmVela)
                    clock_->SleepMs(25);
            }
        } while (got > 0 && total + kReadChunk < kReadTotal);
        serial_->ClearEventPending();
        receiving_ = false;
        if (total) return AppendReceived(local.data(), total);
        return false;
    }
    if (rxLength_ > 0) {
        bool first = false;
        ParseLoop(&first);
        return first;
    }
    return false;
}

void CDeviceLink::OnSocketReceive(const uint8_t* data, int32_t count) {
    if (count > 0) AppendReceived(data, static_cast<size_t>(count));
}

bool CDeviceLink::AppendReceived(const uint8_t* data, size_t count) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (deviceType_ == kDeviceSle && serial_) {
        sleToggle_ = !sleToggle_;
        serial_->SetFlowControl(sleToggle_ ? 2 : 0);
    }
    if (!connected_.load()) return false;
    if (!data) count = 0;
    const bool text = FamilyOfDeviceType(deviceType_) == DeviceFamily::Slpc;
    const size_t limit = text ? kSlpcTextLimit : kRxBufferSize;
    const size_t held = static_cast<size_t>(rxLength_);
    if (count && held + count >= limit && text && held) {
        // A message start whose zero byte cannot arrive within the bound:
        // dropped, so that neither its rest nor the next message joins it.
        Trace("Error SLPC! message too long\n");
        EmptyBuffer();
    }
    if (count && static_cast<size_t>(rxLength_) + count < limit) {
        const size_t needed = static_cast<size_t>(rxLength_) + count;
        if (needed > rx_.size()) rx_.resize(std::min(limit, std::max(needed, 2 * rx_.size())), 0);
        std::memcpy(rx_.data() + rxLength_, data, count);
        rxLength_ += static_cast<int32_t>(count);
    }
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
    bool r = ParseReceived();
    *first = r;
    while (r && !(view_ && view_->IsClosing())) {
        if (view_) view_->ServiceDevices(0, 1, device_ ? device_->GetSlot() : 0);
        r = ParseReceived();
    }
}

FrameLocation CDeviceLink::Locate() {
    const std::span<const uint8_t> buffer(rx_.data(), static_cast<size_t>(rxLength_));
    if (codec_) return codec_->Locate(*this, buffer);
    LocateOptions options;
    switch (FamilyOfDeviceType(deviceType_)) {
        case DeviceFamily::Zem:
            options.CalibrationMode = device_ && device_->CalibrationMode();
            return LocateFrame(DeviceFamily::Zem, buffer, options);
        case DeviceFamily::Torva:
            return LocateFrame(DeviceFamily::Torva, buffer);
        case DeviceFamily::Rz58:
            return LocateFrame(DeviceFamily::Rz58, buffer);
        case DeviceFamily::CfmVela:
            return LocateFrame(DeviceFamily::CfmVela, buffer);
        case DeviceFamily::Uvo:
            return LocateFrame(DeviceFamily::Uvo, buffer);
        case DeviceFamily::Sle:
            options.SleAddress = sleAddress_;
            return LocateFrame(DeviceFamily::Sle, buffer, options);
        case DeviceFamily::Cal:
            return LocateFrame(DeviceFamily::Cal, buffer);
        case DeviceFamily::Slpc:
            return LocateFrame(DeviceFamily::Slpc, buffer);
        default:
            return {};
    }
}

void CDeviceLink::EmptyBuffer() {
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
    std::memmove(rx_.data(), rx_.data() + count, left);
    std::memset(rx_.data() + left, 0, static_cast<size_t>(rxLength_) - left);
    rxLength_ = static_cast<int32_t>(left);
}

bool CDeviceLink::ParseReceived() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (parsing_) return false;
    parsing_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{parsing_};
    try {
        const FrameLocation at = Locate();
        if (!at.End) return false;  // nothing, or a frame not yet complete
        if (!at.Start) {
            RemoveFront(at.E);  // bytes up to an end without a start
            return false;
        }
        bool result = false;
        const ReadResult read = factory_ ? ReadFrame(at) : ReadResult::Failed;
        if (read == ReadResult::Keep) return false;
        result = read == ReadResult::Processed;
        if (at.E == 0) {
            EmptyBuffer();
            return result;
        }
        try {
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

CDeviceLink::ReadResult CDeviceLink::ReadFrame(const FrameLocation& at) {
    if (codec_) return codec_->Read(*this, {rx_.data(), static_cast<size_t>(rxLength_)}, at);
    switch (FamilyOfDeviceType(deviceType_)) {
        case DeviceFamily::Zem:
            return ReadZem(at);
        case DeviceFamily::Torva:
            return ReadTorva(at);
        case DeviceFamily::Rz58:
            return ReadRz58(at);
        case DeviceFamily::CfmVela:
            return ReadCfmVela(at);
        case DeviceFamily::Uvo:
            return ReadUvo(at);
        case DeviceFamily::Sle:
            return ReadSle(at);
        case DeviceFamily::Cal:
            return ReadCal(at);
        case DeviceFamily::Slpc:
            return ReadSlpc(at);
        default:
            return ReadResult::Failed;
    }
}

FrameReadResult CDeviceLink::Failed(const char* trace, FrameReadResult result) {
    Trace(trace);
    return result;
}

FrameReadResult CDeviceLink::Processed(ITelegramExchange& exchange) {
    exchange.ProcessReceived();
    if (device_) device_->MarkReply();
    return ReadResult::Processed;
}

std::unique_ptr<ITelegramExchange> CDeviceLink::ReceivingExchange(ExchangeArgs args) {
    args.Sending = false;
    return MakeExchange(args);
}

namespace {

constexpr const char* kReadHead = "Error Pack! read head\n";
constexpr const char* kCheckHead = "Error Pack! check head\n";
constexpr const char* kReadData = "Error Pack! read data\n";
constexpr const char* kEndMismatch = "Error Pack end=pen!\n";

// Reads a located frame out of the receive buffer, never past its bytes.
struct FrameCursor {
    const uint8_t* bytes;
    size_t size;
    size_t pos;

    bool Has(size_t count) const { return pos + count <= size; }
    // Copies count bytes into an area of capacity bytes and moves on;
    // false when they are not all buffered or do not fit.
    bool Take(uint8_t* to, size_t capacity, size_t count) {
        if (!Has(count) || count > capacity || (count && !to)) return false;
        if (count) std::memcpy(to, bytes + pos, count);
        pos += count;
        return true;
    }
    bool TakeFixed(ITelegram* telegram) {
        const size_t n = static_cast<size_t>(std::max(0, telegram->GetLength()));
        return Take(telegram->GetData(), n, n);
    }
    bool TakeDynamic(ITelegram* telegram, size_t count) {
        return Take(telegram->GetDynamicData(),
                    static_cast<size_t>(std::max(0, telegram->GetDynamicLength())), count);
    }
    // The exchange's header filled from the next size bytes; null when it fails.
    ITelegram* TakeHeader(ITelegramExchange* exchange, size_t count) {
        ITelegram* header = exchange ? exchange->Header() : nullptr;
        if (!header || !Take(header->GetData(), static_cast<size_t>(std::max(0, header->GetLength())), count))
            return nullptr;
        return header;
    }
};

}  // namespace

CDeviceLink::ReadResult CDeviceLink::ReadZem(const FrameLocation& at) {
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange({});
    auto* zem = dynamic_cast<ZemPackagesBase*>(exchange.get());
    if (!zem) return Failed(kCheckHead);
    const FrameRead read = ReadZemFrame({rx_.data(), static_cast<size_t>(rxLength_)}, at, *zem);
    if (read != FrameRead::Ok) return Failed(FrameReadTrace(read));
    return Processed(*zem);
}

CDeviceLink::ReadResult CDeviceLink::ReadTorva(const FrameLocation& at) {
    FrameCursor in{rx_.data(), static_cast<size_t>(rxLength_), at.S};
    ExchangeArgs args;
    args.FrameLength = static_cast<int32_t>(at.T - at.S + 6);
    args.Lead = rx_[at.Lead];
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange(args);
    ITelegram* header = in.TakeHeader(exchange.get(), kTorvaHeader);
    if (!header) return Failed(kReadHead);
    const uint8_t* h = header->GetData();
    const bool own = std::memcmp(h, "PROIT", 5) == 0;
    const bool device = std::memcmp(h, "CFMIT", 5) == 0;
    ITelegram* telegram =
        (own || device) && exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    const int32_t dynamic = telegram && telegram->HasDynamicPart() ? telegram->GetDynamicLength() : 0;
    if (!telegram || !exchange->CheckHeader() ||
        ReadDecimal(h + kTorvaLengthAt, 4) != dynamic + telegram->GetLength() + 24)
        return Failed(kCheckHead);
    if (own) return Failed("Error: local echo detected (Modem)!\n");
    // A payload not yet all in the buffer stays for the next try.
    if (!in.TakeFixed(telegram)) return Failed(kReadData, ReadResult::Keep);
    if (dynamic > 0 && !in.TakeDynamic(telegram, static_cast<size_t>(dynamic)))
        return Failed(kReadData, ReadResult::Keep);
    if (in.pos < at.T) return Failed(kEndMismatch);
    return Processed(*exchange);
}

CDeviceLink::ReadResult CDeviceLink::ReadRz58(const FrameLocation& at) {
    FrameCursor in{rx_.data(), static_cast<size_t>(rxLength_), at.S};
    ExchangeArgs args;
    args.DeviceInitiated = at.DeviceInitiated;
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange(args);
    ITelegram* header = in.TakeHeader(exchange.get(), kRz58Header);
    if (!header) return Failed(kReadHead);
    const uint8_t* h = header->GetData();
    const bool tag = std::memcmp(h + 1, "RIDIZ", 5) == 0 || std::memcmp(h + 1, "PROMC", 5) == 0;
    ITelegram* telegram = tag && exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader() ||
        ReadDecimal(h + kRz58LengthAt, 4) != telegram->GetLength() + static_cast<int32_t>(kRz58Overhead))
        return Failed(kCheckHead);
    if (!in.TakeFixed(telegram)) return Failed(kReadData);
    if (!in.Has(3)) return Failed("Error Pack! read endsign\n");
    if (!in.Has(kRz58Tail)) return Failed("Error Pack! read crc\n");
    // A frame whose checksum does not match is dropped.
    if (!Rz58ChecksumMatches({rx_.data() + at.Lead, in.pos + kRz58Tail - at.Lead}))
        return Failed("Error Pack! wrong crc\n");
    exchange->SetFrameTail({rx_.data() + in.pos, kRz58Tail});
    in.pos += kRz58Tail;
    if (in.pos != at.E) return Failed(kEndMismatch);
    return Processed(*exchange);
}

CDeviceLink::ReadResult CDeviceLink::ReadCfmVela(const FrameLocation& at) {
    FrameCursor in{rx_.data(), static_cast<size_t>(rxLength_), at.S};
    ExchangeArgs args;
    args.FrameLength = static_cast<int32_t>(at.T - at.S + 2);
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange(args);
    ITelegram* header = in.TakeHeader(exchange.get(), kCfmVelaHeader);
    if (!header) return Failed(kReadHead);
    const uint8_t* h = header->GetData();
    const int32_t length = h[2] | (h[3] << 8);
    ITelegram* telegram = exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader() ||
        !(length == telegram->GetLength() || (telegram->HasDynamicPart() && length >= telegram->GetLength())))
        return Failed(kCheckHead);
    // A located frame is complete: a payload that cannot be read or a CRC
    // that does not match is removed, so that it cannot block later frames.
    const size_t fixedAt = in.pos;
    if (!in.TakeFixed(telegram)) return Failed(kReadData);
    exchange->PrepareDynamicResponse();
    telegram = exchange->Telegram();
    in.pos = fixedAt;
    if (!telegram || !in.TakeFixed(telegram)) return Failed(kReadData);
    const int32_t dynamic = telegram->GetDynamicLength();
    if (dynamic > 0 && !in.TakeDynamic(telegram, static_cast<size_t>(dynamic))) return Failed(kReadData);
    // ETX (not compared) and the CRC over STX to ETX, least significant byte first.
    if (!in.Has(5) || !CfmVelaCrcMatches({rx_.data() + at.Lead, in.pos + 5 - at.Lead}))
        return Failed(kReadData);
    in.pos += 5;
    if (in.pos != at.E) return Failed(kEndMismatch);
    return Processed(*exchange);
}

CDeviceLink::ReadResult CDeviceLink::ReadUvo(const FrameLocation& at) {
    FrameCursor in{rx_.data(), static_cast<size_t>(rxLength_), at.S};
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange({});
    if (!in.TakeHeader(exchange.get(), kUvoHeader)) return Failed(kReadHead);
    ITelegram* telegram = exchange->RecreatePackage(false) ? exchange->Telegram() : nullptr;
    if (!telegram || !exchange->CheckHeader()) return Failed(kCheckHead);
    if (telegram->HasDynamicPart()) {
        // Variable length: every byte up to the ETX, at most what the
        // telegram takes; a longer frame then fails its end check.
        const size_t count = at.T > in.pos ? at.T - in.pos : 0;
        if (!telegram->AllocDynamicData(static_cast<int32_t>(std::min<size_t>(count, INT32_MAX))))
            return Failed(kReadData);
        const size_t take = std::min(count, static_cast<size_t>(std::max(0, telegram->GetDynamicLength())));
        if (!in.TakeDynamic(telegram, take)) return Failed(kReadData);
    } else if (!in.TakeFixed(telegram)) {
        return Failed(kReadData);
    }
    if (in.pos != at.T) return Failed(kEndMismatch);
    return Processed(*exchange);
}

CDeviceLink::ReadResult CDeviceLink::ReadSle(const FrameLocation& at) {
    FrameCursor in{rx_.data(), static_cast<size_t>(rxLength_), at.S};
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange({});
    if (!exchange || !in.Has(1)) return Failed(kReadHead);
    const uint8_t type = rx_[in.pos++];
    ITelegram* header = exchange->Header();
    if (header && header->GetLength() >= 1) header->GetData()[0] = type;
    exchange->CreatePackage(type, false);
    ITelegram* telegram = exchange->Telegram();
    if (!telegram || !exchange->CheckHeader()) return Failed(kCheckHead);
    if (!in.TakeFixed(telegram)) return Failed(kReadData);
    if (in.pos != at.T) return Failed(kEndMismatch);
    return Processed(*exchange);
}

CDeviceLink::ReadResult CDeviceLink::ReadCal(const FrameLocation& at) {
    std::unique_ptr<CCalRequest> request =
        ParseCalLine({rx_.data(), static_cast<size_t>(rxLength_)}, 0, at.T + 1);
    if (!request) return Failed("Error CAL! read/parse data\n");
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange({});
    if (!exchange) return ReadResult::Failed;
    const int32_t command = request->Command;
    const int32_t index = request->Index;
    exchange->SetCalRequest(std::move(request));
    exchange->ProcessReceived();
    if (!exchange->CalAsksAgain()) {
        if (device_) device_->MarkReply();
        if (index < 1000) responseFlags_.MarkReceived(command, index);
    }
    try {
        exchange.reset();
    } catch (...) {
        Trace("Error CAL! free data\n");
    }
    return ReadResult::Processed;
}

CDeviceLink::ReadResult CDeviceLink::ReadSlpc(const FrameLocation& at) {
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange({});
    if (!exchange || !exchange->TakeSlpcText({reinterpret_cast<const char*>(rx_.data()) + at.Lead,
                                              static_cast<size_t>(at.T - at.Lead)}))
        return Failed("Error SLPC! read/parse data\n");
    Processed(*exchange);
    try {
        exchange.reset();
    } catch (...) {
        Trace("Error SLPC! free data\n");
    }
    return ReadResult::Processed;
}

bool CDeviceLink::ReceiveRemoteCurve(const IpcRecord& record) {
    std::unique_ptr<ITelegramExchange> exchange = ReceivingExchange({});
    if (exchange) exchange->StoreQmvRecord(record);
    return true;
}

bool CDeviceLink::ReceiveRemoteCurve(const uint8_t* data, size_t size) {
    if (!data || size != IpcRecord::kSize) return false;
    return ReceiveRemoteCurve(IpcRecord::FromBytes(data));
}

int32_t CDeviceLink::FindLastInBuffer(const uint8_t* bytes, int32_t count, int32_t endPosition) const {
    if (!bytes || count <= 0 || endPosition > rxLength_) return -1;
    for (int32_t p = endPosition - count; p >= 0; --p)
        if (std::memcmp(rx_.data() + p, bytes, count) == 0) return p;
    return -1;
}

int32_t CDeviceLink::FindFirstInBuffer(const uint8_t* bytes, int32_t count, int32_t startPosition) const {
    if (!bytes || count <= 0 || startPosition < 0) return -1;
    for (int32_t p = startPosition; p + count <= rxLength_; ++p)
        if (std::memcmp(rx_.data() + p, bytes, count) == 0) return p;
    return -1;
}

}  // namespace zem
