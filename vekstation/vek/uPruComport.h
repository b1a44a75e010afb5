// TPruComPort: the terminal's serial port component. It opens "COMn" through
// the serial core, runs a worker thread that polls the port and a stop
// descriptor, reads what arrives into a locked receive buffer, writes the
// chunk it is given and samples the modem lines; everything the owner sees
// (data available, send progress, CTS/DSR, line errors) is posted to the UI
// thread through the dispatcher.
//
// Receive modes (exactly one applies): line mode (offers one line with its
// line end), threshold mode (offers RxThresholdAmount bytes, at least 1),
// time-out mode (offers all that arrived once RxTimeout ms passed without a
// byte; the timer is an ITimerHost timer) and direct mode (offers all that
// is buffered). Whatever the mode, once RxBuffer unread bytes are held they
// are offered as they stand and the worker stops reading until the owner
// takes some. The owner is offered again while bytes remain and it took some.
//
// Writes go out in chunks of at most TxBuffer bytes; the rest waits in the
// transmit buffer. "Transmit queue empty" is posted when a chunk has left the
// driver (all bytes taken and the output queue empty).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"

namespace vexo {
class IUiDispatcher;
class ITimerHost;
}  // namespace vexo

namespace vek {

class EPruComPort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The port's modem lines as TIOCM_* bits (vexo::kLineCts, ...). The default
// reads and sets them on the open port; tests put a fake in its place, since
// a pseudo-terminal has none. Get() runs on the worker thread, Raise() and
// Lower() on the UI thread.
class IPortLines {
public:
    virtual ~IPortLines() = default;
    virtual int Get() = 0;  // 0 where the port has no modem lines
    virtual void Raise(int bits) = 0;
    virtual void Lower(int bits) = 0;
};

enum class TParity { ptNone, ptOdd, ptEven, ptMark, ptSpace };
enum class TStopBits { sbOne, sbOne_5, sbTwo };
enum class TDtrControl { dtrDisable, dtrEnable, dtrHandshake };
enum class TRtsControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

// Port options, a set.
enum TPruPortOptions : unsigned { EventCtsDsr = 1, EventError = 2 };
using TPortOptions = unsigned;

class TPruComPort;

// The flow-control part of the port state, kept as the DCB bit field.
class TFlowCtrl {
public:
    static constexpr uint32_t kBinary = 0x0001;
    static constexpr uint32_t kOutxCtsFlow = 0x0004;
    static constexpr uint32_t kOutxDsrFlow = 0x0008;
    static constexpr uint32_t kDtrControlMask = 0x0030;
    static constexpr uint32_t kDsrSensitivity = 0x0040;
    static constexpr uint32_t kTxContinueOnXoff = 0x0080;
    static constexpr uint32_t kOutX = 0x0100;
    static constexpr uint32_t kInX = 0x0200;
    static constexpr uint32_t kRtsControlMask = 0x3000;

    explicit TFlowCtrl(TPruComPort& owner) : owner_(owner) {}

    uint32_t Bits() const { return bits_; }

    TDtrControl RxDtrControl() const;
    void SetRxDtrControl(TDtrControl value);
    TRtsControl RxRtsControl() const;
    void SetRxRtsControl(TRtsControl value);
    bool RxDsrSensivity() const { return bits_ & kDsrSensitivity; }
    void SetRxDsrSensivity(bool value) { SetFlag(kDsrSensitivity, value); }
    bool TxContinueXoff() const { return bits_ & kTxContinueOnXoff; }
    void SetTxContinueXoff(bool value) { SetFlag(kTxContinueOnXoff, value); }
    bool TxCtsFlow() const { return bits_ & kOutxCtsFlow; }
    void SetTxCtsFlow(bool value) { SetFlag(kOutxCtsFlow, value); }
    bool TxDsrFlow() const { return bits_ & kOutxDsrFlow; }
    void SetTxDsrFlow(bool value) { SetFlag(kOutxDsrFlow, value); }
    bool XonXoff() const { return (bits_ & (kOutX | kInX)) == (kOutX | kInX); }
    void SetXonXoff(bool value) { SetFlag(kOutX | kInX, value); }

    // Writes the settings into the open port.
    void Apply();

private:
    void SetFlag(uint32_t mask, bool on);
    void SetBits(uint32_t mask, uint32_t value);

    TPruComPort& owner_;
    uint32_t bits_ = 0x1011;  // binary, DTR enabled, RTS enabled
};

class TPruComPort {
public:
    using TNotifyEvent = std::function<void(TPruComPort* sender)>;
    using TPortLineEvent = std::function<void(TPruComPort* sender, bool state)>;
    using TPortErrEvent = std::function<void(TPruComPort* sender, uint32_t error)>;
    using TPortSendProgressEvent = std::function<void(TPruComPort* sender, int count)>;
    using TPortExceptionEvent = std::function<void(TPruComPort* sender, const std::exception& e)>;

    // Posted calls run through `dispatcher`; the receive timer is `timerId`
    // of `timers`. Both must outlive the component; use it on their thread.
    TPruComPort(vexo::IUiDispatcher& dispatcher, vexo::ITimerHost& timers, int timerId = 1);
    ~TPruComPort();
    TPruComPort(const TPruComPort&) = delete;
    TPruComPort& operator=(const TPruComPort&) = delete;

    // ---- properties ----
    int32_t Baudrate() const { return baudrate_; }
    void SetBaudrate(int32_t value);
    uint8_t ByteSize() const { return byteSize_; }
    void SetByteSize(uint8_t value);
    TParity Parity() const { return parity_; }
    void SetParity(TParity value);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value);
    TFlowCtrl& FlowCtrl() { return flowCtrl_; }
    int32_t Port() const { return port_; }
    void SetPort(int32_t value) { port_ = value; }
    TPortOptions PortOptions() const { return portOptions_; }
    void SetPortOptions(TPortOptions value) { portOptions_ = value; }
    uint32_t RxBuffer() const { return rxBuffer_; }
    void SetRxBuffer(uint32_t value);
    uint32_t TxBuffer() const { return txBuffer_; }
    void SetTxBuffer(uint32_t value) { txBuffer_ = value; }
    const std::string& LineEnd() const { return lineEnd_; }
    void SetLineEnd(const std::string& value) { lineEnd_ = value; }
    bool LineMode() const { return lineMode_; }
    void SetLineMode(bool value);
    bool RxThresholdUse() const { return rxThresholdUse_; }
    void SetRxThresholdUse(bool value);
    int32_t RxThresholdAmount() const { return rxThresholdAmount_; }
    void SetRxThresholdAmount(int32_t value) { rxThresholdAmount_ = value; }
    int32_t RxTimeout() const { return rxTimeout_; }
    // EPruComPort "Value can not be negatieve" below 0.
    void SetRxTimeout(int32_t value);
    std::string Version() const { return "1.15"; }
    uint32_t XonLimit() const { return xonLimit_; }
    uint32_t XoffLimit() const { return xoffLimit_; }

    // The modem lines in use (not owned; null: the port's own).
    void SetLineSource(IPortLines* lines) { lineSource_ = lines; }

    // ---- events (raised on the UI thread) ----
    TNotifyEvent OnDataAvailable;
    TNotifyEvent OnDataSent;
    TPortLineEvent OnCtsChanged;
    TPortLineEvent OnDsrChanged;
    TPortErrEvent OnError;
    TPortSendProgressEvent OnSendProgress;
    TPortExceptionEvent OnBGException;

    // ---- operations ----
    // Opens or closes when the wanted state differs. Opening fails with
    // EPruComPort "Cannot open port 'COMn'" and leaves the port closed.
    void SetActive(bool value);
    bool Active() const { return open_; }
    // Bytes the owner may read now.
    int Available() const { return available_; }
    int Read(void* buffer, int count);
    void ReadString(std::string& text);
    // EPruComPort "Port not open" while closed; returns count.
    int Write(const void* data, int count);
    int WriteString(const std::string& text);
    // Throws away what the driver and the receive buffer hold.
    void PurgeInput();

    // Bytes waiting in the transmit buffer behind the chunk under way.
    size_t TxWaiting() const { return txBuf_.size() - txRead_; }
    bool Sending() const { return sending_; }
    // Received bytes held and not yet read (any thread).
    size_t Buffered();

private:
    friend class TFlowCtrl;
    class Worker;

    void OpenPort();
    void ClosePort();
    void ApplyLine();
    void ApplyFlow();
    IPortLines& Lines();
    // Line or threshold mode: on clears the other modes, off hands the rest over.
    void SwitchMode(bool& mode, bool& other, bool on);

    // Posts fn for the current opening; dropped once the port closed.
    void PostForSession(std::function<void()> fn);
    // Runs one posted call as a message: exceptions go to OnBGException.
    void Dispatch(const std::function<void()>& fn);

    void Received();             // the worker buffered bytes
    void OfferData(bool all);    // message 1027
    void SendNext();             // message 1028
    void RestartReceiveTimer();  // message 1032
    void ReceiveTimerElapsed();
    void WriteChunk(const uint8_t* data, size_t size);
    bool TimeoutMode() const { return !lineMode_ && !rxThresholdUse_ && rxTimeout_ > 0; }
    // Sets available_ to the next offer of the mode (0: none yet).
    void NextOffer(bool all);
    size_t Unread();

    vexo::IUiDispatcher& dispatcher_;
    vexo::ITimerHost& timers_;
    const int timerId_;
    std::shared_ptr<std::atomic<uint64_t>> session_;  // 0 while closed or destroyed

    int32_t baudrate_ = 9600;
    uint8_t byteSize_ = 8;
    TParity parity_ = TParity::ptNone;
    TStopBits stopBits_ = TStopBits::sbOne;
    TFlowCtrl flowCtrl_{*this};
    int32_t port_ = 0;
    TPortOptions portOptions_ = 0;
    uint32_t rxBuffer_ = 8192;
    uint32_t txBuffer_ = 8192;
    std::string lineEnd_ = "\r\n";
    bool lineMode_ = false;
    bool rxThresholdUse_ = false;
    int32_t rxThresholdAmount_ = 0;
    int32_t rxTimeout_ = 0;
    uint32_t xonLimit_ = 8192 * 3 / 4;
    uint32_t xoffLimit_ = 8192 / 2;
    IPortLines* lineSource_ = nullptr;

    bool open_ = false;
    bool destroying_ = false;
    uint64_t nextSession_ = 0;
    std::unique_ptr<vexo::SerialPort> serial_;
    std::unique_ptr<IPortLines> portLines_;
    std::unique_ptr<Worker> worker_;

    // Receive buffer: filled by the worker, read here; positions as offsets.
    std::mutex rxMutex_;
    std::vector<uint8_t> rx_;
    size_t rxRead_ = 0;
    size_t rxScan_ = 0;
    int available_ = 0;
    bool offering_ = false;

    // Transmit side (UI thread).
    bool sending_ = false;
    size_t chunkSize_ = 0;
    std::vector<uint8_t> txBuf_;
    size_t txRead_ = 0;
};

}  // namespace vek
