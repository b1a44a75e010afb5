// The link of one measuring device: how it is reached (serial port, TCP,
// the bypass of a ZEM7200, the press program), its worker thread for the
// blocking connect, the 10,000-byte receive buffer from which the family's
// frame codec cuts frames, the rules every family shares (a second write
// after a line reset, the parse loop, the half-duplex pause) and the CAL
// answer flags.
//
// comm does not know the device object or the view: the link meets them
// through ILinkDevice, ILinkHost and IExchangeFactory, declared here and
// implemented above.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zem/base/stopwatch.h"
#include "zem/devices/comm/cal/cal_response_flags.h"
#include "zem/devices/comm/device_kinds.h"
#include "zem/devices/comm/device_thread.h"
#include "zem/devices/comm/frame_codec.h"
#include "zem/devices/comm/frames.h"
#include "zem/devices/comm/qmv/qmv_ipc_record.h"
#include "zem/devices/comm/serial_mfc.h"
#include "zem/devices/comm/serial_socket.h"
#include "zem/devices/comm/telegram_exchange.h"

namespace vexo {
class IClock;
class IUiDispatcher;
}  // namespace vexo

namespace zem {

class CDataObject;
class CDeviceLink;
class CComPortList;

// How a link reaches its device.
enum LinkKind : int32_t {
    kLinkSerial = 0,
    kLinkTcp = 1,
    kLinkBypass = 2,  // through the link of the ZEM7200 in slot 1
    kLinkRemoteApp = 4,
    kLinkExternalCfm = 5,  // behind a ZEM7200, no transport of its own
};

// The transport flags of a device kind's table entry.
struct LinkTransportFlags {
    bool RemoteApp = false;
    bool Bypass = false;
    bool Network = false;
    bool Serial = false;
    bool ExternalCfm = false;
};

// What the link reads and marks of its device.
class ILinkDevice {
public:
    virtual ~ILinkDevice() = default;
    virtual int32_t GetSlot() const = 0;  // 1 press analyser, 2 monitor
    virtual int32_t GetDeviceType() const = 0;
    virtual LinkTransportFlags TransportFlags() const = 0;
    // The DEVICES row; the link reads its settings and, during a port
    // search, writes "Port".
    virtual CDataObject* DeviceRow() = 0;
    // The device's link (the view routes serial events to it).
    virtual CDeviceLink* Link() = 0;
    // Watchdog: reply seen, missed ticks 0.
    virtual void MarkReply() = 0;
    virtual void SetNoFreePort(bool set) = 0;
    virtual bool NoFreePort() const = 0;
    virtual int32_t GetTaskState() const = 0;
    virtual void SetTaskState(int32_t state) = 0;
    // The link of device 1 (the ZEM7200 of a bypass); null when none.
    virtual CDeviceLink* FirstDeviceLink() = 0;
    // ZEM: while set, an "X" before any "$" starts a calibration line.
    virtual bool CalibrationMode() const { return false; }
    // The byte side of the device's family, taken by Setup; null: nothing is
    // located and a command goes nowhere.
    virtual const IFrameCodec* FrameCodec() const { return nullptr; }
};

// The view's side. Serial events of a slot arrive at OnSerialMessage (the
// window object of the port); the view calls the registered device's
// link's OnSerialEvent when bit 0 of the event word is set.
class ILinkHost : public ISerialMessageTarget {
public:
    virtual vexo::IUiDispatcher* Dispatcher() = 0;
    virtual void RegisterSerialDevice(int32_t slot, ILinkDevice* device) = 0;
    // Kind 4: the link of the receiver control and the remote device.
    virtual void RegisterRemoteLink(CDeviceLink* link) {}
    virtual void RegisterRemoteDevice(ILinkDevice* device) {}
    // A language text by id in the message window.
    virtual void ShowMessage(int32_t textId) = 0;
    // Runs the task machines of the devices in the mask (bit 1 device 1,
    // bit 2 device 2) with an event code and a flag.
    virtual void ServiceDevices(int32_t event, int32_t flag, int32_t mask) = 0;
    // Set while the display closes a project.
    virtual bool IsClosing() const = 0;
    // The application's COM-port list (port search); null when none.
    virtual CComPortList* PortList() { return nullptr; }
    // Events of the press program's controls (receiver 35001, sender 35002).
    virtual void OnReceiverReply() {}
    virtual void OnReceiverDestroyed() {}
    virtual void OnReceiveCall() {}
    virtual void OnReceiveData(const uint8_t* data, size_t size) {}
};

// The press program behind a kind-4 link: its two inter-process controls
// and the program itself.
class IPressProgramLink {
public:
    static constexpr int32_t kReceiverId = 35001;
    static constexpr int32_t kSenderId = 35002;
    static constexpr const char* kHostGroup = "vekStationHostProcess";

    virtual ~IPressProgramLink() = default;
    // Creates the control as an invisible child of the host; false when it
    // cannot be created.
    virtual bool CreateReceiver(ILinkHost& host) = 0;
    virtual bool CreateSender(ILinkHost& host) = 0;
    // The shared COM port value: true with *port set when there is one.
    virtual bool LoadComPort(int32_t* port) = 0;
    virtual bool SaveComPort(int32_t port) = 0;
    virtual void SetGroupName(std::string_view group) = 0;
    // Starts the press program unless it runs.
    virtual void Start() = 0;
    // Ends the press program processes the link started.
    virtual void TerminateAll() = 0;
    virtual void CallGroup(std::string_view group) = 0;
    virtual void SendData(const uint8_t* data, size_t size) = 0;
};

class CDeviceLink : public IConnectingLink, public ISocketLink {
public:
    static constexpr int32_t kNoComponentsText = 10110;
    // Pauses of the link.
    static constexpr uint64_t kSerialCloseMs = 250;
    static constexpr uint64_t kSocketCloseMs = 50;
    static constexpr uint64_t kWriteWaitMs = 5;
    static constexpr uint32_t kWriteTimeoutMs = 150;
    static constexpr uint32_t kReadTimeoutMs = 300;
    static constexpr uint32_t kReadChunk = 500;
    static constexpr uint32_t kReadTotal = 5000;

    // Starts the worker thread; all pauses run on the clock (the program's
    // when null).
    explicit CDeviceLink(vexo::IClock* clock = nullptr);
    ~CDeviceLink() override;
    CDeviceLink(const CDeviceLink&) = delete;
    CDeviceLink& operator=(const CDeviceLink&) = delete;

    // ---- set-up ----
    // The press program link a kind-4 set-up uses (before Setup); without
    // one the controls count as missing.
    void SetPressProgramLink(std::unique_ptr<IPressProgramLink> link) { remote_ = std::move(link); }
    IPressProgramLink* PressProgramLink() const { return remote_.get(); }
    // The exchanges of the device's family (not owned); none: nothing is
    // sent and located frames are removed unprocessed.
    void SetExchangeFactory(IExchangeFactory* factory) { factory_ = factory; }
    // The byte side the device gave at Setup (not owned); null: none.
    const IFrameCodec* FrameCodec() const { return codec_; }
    // Takes the device's byte side, chooses the kind from its transport flags
    // and settings and makes its transport; without a view: true, no transport.
    bool Setup(ILinkDevice* device, ILinkHost* view, bool portSearch = false);

    // ---- connection ----
    void RequestConnect(uint8_t choosePort);
    void QueueConnect(uint8_t choosePort);
    // Worker thread: opens the transport; 1 on success, 0 otherwise.
    int32_t Connect(uint8_t choosePort) override;
    bool IsConnected() override { return connected_.load(); }
    void Close() override;
    // Connected serial link: empties the receive buffer and the port's queues.
    virtual void ResetLine();
    bool InitNetwork();
    bool SendListen();
    bool CheckNetworkReply(bool* acceptAll);
    bool OpenBypass();
    bool CloseBypass();
    void ApplyRemotePort();
    void SetOnline(bool online) override { online_.store(online); }

    // ---- sending ----
    // True when the bytes were handed to the transport.
    virtual bool Write(const uint8_t* data, size_t length);
    int32_t WriteSerial(const uint8_t* data, size_t length, uint32_t timeoutMs);
    // Bytes of the device behind this one (the bypass), written through it.
    bool WriteThrough(const uint8_t* data, size_t length);
    // A command through the family's codec; true when it went out (a kind
    // without frames sends nothing and reports success).
    bool SendCommand(int32_t command, int32_t mode = 0, int32_t index = 0, int32_t value = 0,
                     uint8_t flag = 0);
    // A command with a text value (ZEM7200 transfers); false where the
    // family has none.
    bool SendData(int32_t command, int32_t mode, int32_t index, const uint8_t* data, int32_t length);

    // ---- half-duplex serial line ----
    // A half-duplex port sends with handshaking mode 0 and may turn to
    // receiving (mode 4) only once the frame has left the wire: byte count
    // x 15000 / 9600 ms after the write began.
    static constexpr int64_t kPauseBytesFactor = 15000;
    static constexpr int64_t kPauseBaud = 9600;
    void SetHalfDuplex(bool on) { halfDuplex_ = on; }
    bool HalfDuplex() const { return halfDuplex_; }
    bool PausePending() const { return pausePending_; }
    int64_t SendStartMs() const { return sendStartMs_; }
    int64_t PauseLengthMs() const { return pauseLengthMs_; }
    // The link's stopwatch, in which the send start is read.
    int64_t ElapsedMs() { return stopwatch_.GetElapsedMs(); }
    // The port's transmit-empty event (UI thread): sleeps out the rest of
    // the pause, then switches the port to receiving. Nothing unless a
    // half-duplex write left a pause pending.
    void FinishTransmit();

    // ---- for the family codecs ----
    // An exchange of the device's family (null without a factory or when
    // the family has none).
    std::unique_ptr<ITelegramExchange> MakeExchange(const ExchangeArgs& args);
    // Writes a whole frame, a second time after a line reset; true when written.
    bool WriteFrame(const std::vector<uint8_t>& frame);
    // Writes the parts of a frame one after another (an empty part is
    // skipped); after a failed part the line is reset and the whole frame
    // written once more, unless retry (the family's flag, one for the
    // program) is set already: a failed second try leaves it set.
    bool WriteRetried(std::atomic<bool>& retry, std::span<const std::span<const uint8_t>> parts);
    // Processes a read frame and marks the reply at the watchdog.
    FrameReadResult Processed(ITelegramExchange& exchange);
    // Traces why a frame was not read.
    FrameReadResult Failed(const char* trace, FrameReadResult result = FrameReadResult::Failed);
    static void Trace(const char* text);
    // A text setting of the device's DEVICES row ("" when none).
    std::string Setting(const char* name) const;
    // Empties the receive buffer.
    void EmptyBuffer();

    // ---- receiving (UI thread) ----
    bool OnSerialEvent();
    void OnSocketReceive(const uint8_t* data, int32_t count) override;
    bool AppendReceived(const uint8_t* data, size_t count);
    bool ParseReceived();
    // Stores a result record of the press program through the QMV exchange.
    bool ReceiveRemoteCurve(const IpcRecord& record);
    // The receiver's copy of a data block: only a block of exactly 12
    // bytes is a record.
    bool ReceiveRemoteCurve(const uint8_t* data, size_t size);
    int32_t FindLastInBuffer(const uint8_t* bytes, int32_t count, int32_t endPosition) const;
    int32_t FindFirstInBuffer(const uint8_t* bytes, int32_t count, int32_t startPosition) const;

    // ---- state ----
    int32_t ConnectionKind() const { return kind_; }
    int32_t DeviceType() const { return deviceType_; }
    bool Connected() const { return connected_.load(); }
    bool Online() const { return online_.load(); }
    bool Accepted() const { return accepted_; }
    void SetAccepted(bool accepted) { accepted_ = accepted; }
    int32_t RxLength() const { return rxLength_; }
    const uint8_t* RxBuffer() const { return rx_.data(); }
    bool Receiving() const { return receiving_.load(); }
    // The address byte the codec gave at connect (SLE), 0 for none.
    uint8_t LineAddress() const { return lineAddress_; }
    bool ConnectRequested() const { return thread_.ConnectRequested(); }
    bool ConnectDone() const { return thread_.ConnectDone(); }
    int32_t ConnectResult() const { return thread_.ConnectResult(); }
    bool ThreadStopped() const { return thread_.ThreadStopped(); }
    CDeviceThread& Thread() { return thread_; }
    bool PortSearch() const { return portSearch_; }
    void SetPortSearch(bool on) {
        portSearch_ = on;
        if (on) portSearchStarted_ = false;
    }
    bool PortSearchStarted() const { return portSearchStarted_; }
    int PortSearchPosition() const { return portSearchPosition_; }
    CSerialMFC* SerialPort() const { return serial_.get(); }
    CSerialSocket* Socket() const { return socket_.get(); }
    CResponseFlags& ResponseFlags() { return responseFlags_; }
    ILinkDevice* Device() const { return device_; }
    ILinkHost* View() const { return view_; }
    vexo::IClock& Clock() const { return *clock_; }

protected:
    // A transport of a derived class reports its state (the scripted
    // transport of the tests).
    void SetConnectedState(bool connected) {
        connected_ = connected;
        online_ = connected;
    }

private:
    int32_t IntSetting(const char* name) const;
    bool BoolSetting(const char* name) const;
    // The device's codec, or the one of a kind without frames.
    const IFrameCodec& Codec() const { return codec_ ? *codec_ : NoFrameCodec(); }
    void ParseLoop(bool* first);
    void RemoveFront(size_t count);

    vexo::IClock* clock_;
    CStopwatch stopwatch_;
    // Held by Connect (worker) and taken by Close, ResetLine, Write and the
    // receive path.
    std::recursive_mutex lock_;
    CDeviceThread thread_;
    IExchangeFactory* factory_ = nullptr;
    const IFrameCodec* codec_ = nullptr;
    std::unique_ptr<IPressProgramLink> remote_;
    std::unique_ptr<CSerialMFC> serial_;
    std::unique_ptr<CSerialSocket> socket_;
    ILinkDevice* device_ = nullptr;
    ILinkHost* view_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> online_{false};
    bool accepted_ = false;
    // kRxBufferSize bytes (more while a PressCOM text grows it); the bytes
    // from RxLength on are zero.
    std::vector<uint8_t> rx_;
    int32_t rxLength_ = 0;
    bool portSearch_ = false;
    bool portSearchStarted_ = false;
    int portSearchPosition_ = 0;
    int32_t deviceType_ = 0;
    int32_t kind_ = kLinkSerial;
    uint8_t lineAddress_ = 0;
    bool flowToggle_ = false;
    std::atomic<bool> receiving_{false};
    bool parsing_ = false;
    bool halfDuplex_ = false;
    bool pausePending_ = false;
    int64_t sendStartMs_ = 0;
    int64_t pauseLengthMs_ = 0;
    CResponseFlags responseFlags_;
};

}  // namespace zem
