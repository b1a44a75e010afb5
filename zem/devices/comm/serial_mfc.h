// The serial transport of a device link, in four layers on the termios core:
// CSerial (one COM port: line settings, flow control, read mode, reads and
// writes with time-outs), CSerialEx (a listener thread that reports port
// events), CSerialWnd (the events become message calls posted to a target
// on the UI thread) and CSerialMFC (the link's port, with its selector).
// Every operation reports through the last error, a Win32 error number;
// none throws. Time-outs run on the port's clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/serial_port.h"

namespace vexo {
class IClock;
class IUiDispatcher;
}  // namespace vexo

namespace zem {

// Comm events (EV_*).
enum : uint32_t {
    EV_RXCHAR = 0x0001,
    EV_RXFLAG = 0x0002,
    EV_TXEMPTY = 0x0004,
    EV_CTS = 0x0008,
    EV_DSR = 0x0010,
    EV_RLSD = 0x0020,
    EV_BREAK = 0x0040,
    EV_ERR = 0x0080,
    EV_RING = 0x0100,
};

inline constexpr uint32_t kSerialInfinite = 0xFFFFFFFF;
// Mask set by every open: EV_RXCHAR, EV_RXFLAG, EV_TXEMPTY, EV_BREAK, EV_ERR.
inline constexpr uint32_t kDefaultEventMask = 0xC7;
// Bound of the listener's stop when a port closes.
inline constexpr uint32_t kListenerStopMs = 1500;
// Unsent output a close still lets drain before it is thrown away.
inline constexpr uint32_t kCloseDrainMs = 150;

enum : uint8_t { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
enum : uint8_t { RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2 };

// Shadow of the port's control block: termios has no DTR handshake and a
// pseudo-terminal keeps no parity, so the settings are answered from here.
struct SerialControlBlock {
    uint32_t baudRate = 9600;
    uint8_t byteSize = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    uint8_t fDtrControl = DTR_CONTROL_ENABLE;
    bool fOutX = false;
    bool fInX = false;
    uint8_t fRtsControl = RTS_CONTROL_ENABLE;
    uint8_t evtChar = 0;
};

class CSerial {
public:
    explicit CSerial(vexo::IClock* clock = nullptr);
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // "COMn" or "\\\\.\\COMn". The queue sizes are the driver's on Linux;
    // without overlapped I/O only waits without limit are allowed.
    virtual int32_t Open(const char* device, uint32_t inQueue = 0, uint32_t outQueue = 0,
                         bool overlapped = false);
    virtual int32_t Close();
    // Win32 codes: parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits
    // 0 one, 1 one and a half, 2 two.
    virtual int32_t Configure(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits);
    virtual int32_t SetEventChar(uint8_t character, bool adjustMask = true);
    virtual int32_t SetEventMask(uint32_t mask);
    // Waits for a received byte (EV_RXCHAR, when in the mask).
    virtual int32_t WaitForEvent(uint32_t timeoutMs = kSerialInfinite);
    // Modes 0 none, 1 hardware, 2 XON/XOFF, 3 XON/XOFF with DTR and RTS
    // handshake, 4 DTR handshake; others E_INVALIDARG.
    virtual int32_t SetFlowControl(int32_t mode);
    // 0: a read returns at once with what has arrived; 1: it waits for the
    // whole count. Others E_INVALIDARG.
    virtual int32_t SetReadMode(int32_t mode);
    virtual int32_t GetBaudRate();
    virtual int32_t GetDataBits();
    virtual int32_t GetParity();
    virtual int32_t GetStopBits();
    virtual int32_t GetFlowControl();
    virtual uint32_t GetEventMask();
    virtual uint8_t GetEventChar();
    virtual int32_t WriteText(const char* text, uint32_t* written = nullptr,
                              uint32_t timeoutMs = kSerialInfinite);
    virtual int32_t Write(const void* data, uint32_t size, uint32_t* written = nullptr,
                          uint32_t timeoutMs = kSerialInfinite);
    virtual int32_t Read(void* buffer, uint32_t size, uint32_t* read = nullptr,
                         uint32_t timeoutMs = kSerialInfinite);

    int32_t PurgeBuffers();
    int32_t SendBreak();
    uint32_t TakeEvent();
    uint32_t GetLineErrors();
    bool GetCts();
    bool GetDsr();
    bool GetRing();
    bool GetRlsd();
    // Ends a read or event wait that another thread is in.
    int32_t CancelPendingIo();
    // 0 available, 1 not present, 2 in use, -1 any other failure.
    static int CheckPort(const char* device, vexo::IClock* clock = nullptr);

    bool IsOpen() const { return port_.IsOpen(); }
    int32_t GetLastError() const { return lastError_.load(); }
    // Bytes written to and read from the port since this object was made
    // (tests match them with what the device at the far side got and sent).
    uint64_t BytesWritten() const { return bytesWritten_.load(); }
    uint64_t BytesRead() const { return bytesRead_.load(); }
    // The shadow control block (DTR and RTS control of the flow modes).
    const SerialControlBlock& ControlBlock() const { return dcb_; }
    vexo::IClock& Clock() const { return port_.clock(); }

protected:
    int32_t Result(int32_t error) {
        lastError_.store(error);
        return error;
    }
    // After a write has reached the driver (the listener watches it drain).
    virtual void AfterWrite() {}
    bool ModemLine(int line);

    vexo::SerialPort port_;
    std::atomic<int32_t> lastError_{0};
    std::atomic<uint64_t> bytesWritten_{0};
    std::atomic<uint64_t> bytesRead_{0};
    std::atomic<uint32_t> eventMask_{0};
    std::atomic<uint32_t> lastEvent_{0};
    bool overlapped_ = false;
    int32_t readMode_ = 0;
    SerialControlBlock dcb_;
    vexo::StopEvent cancel_;
    std::mutex errorsMutex_;  // line-error counts, read by the listener too
};

// Adds the listener thread. Derived classes close the port in their own
// destructors, so no event reaches a half-destroyed object.
class CSerialEx : public CSerial {
public:
    explicit CSerialEx(vexo::IClock* clock = nullptr);
    ~CSerialEx() override;

    // Always with overlapped I/O; the last argument starts the listener.
    int32_t Open(const char* device, uint32_t inQueue = 0, uint32_t outQueue = 0,
                 bool startListener = false) override;
    // Stops the listener (up to 1,500 ms) and closes the port.
    int32_t Close() override;
    // A changed mask completes the listener's wait; nothing is reported.
    int32_t SetEventMask(uint32_t mask) override;
    int32_t StartListener();
    // Stops the listener, waiting up to the time-out; one that does not end
    // in time is left to end on its own and reports nothing more.
    int32_t StopListener(uint32_t timeoutMs = kSerialInfinite);
    bool IsListening() const { return listener_ != nullptr; }
    // Runs on the listener thread for every event word that is not 0.
    virtual int32_t OnEvent(uint32_t event, uint32_t errors) = 0;

protected:
    // While true the listener does not report received bytes.
    virtual bool HoldsReceiveEvents() const { return false; }
    // Wakes the listener to look at the port again.
    void WakeListener();
    void AfterWrite() override;

private:
    struct Listener;
    static void RunListener(std::shared_ptr<Listener> state);
    std::shared_ptr<Listener> listener_;
};

// The window of CSerialWnd: its message handler runs on the UI thread.
class ISerialMessageTarget {
public:
    virtual ~ISerialMessageTarget() = default;
    virtual intptr_t OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

class CSerialWnd : public CSerialEx {
public:
    explicit CSerialWnd(vexo::IUiDispatcher* dispatcher = nullptr, vexo::IClock* clock = nullptr);
    ~CSerialWnd() override;

    using CSerialEx::Open;
    // Opens and starts the listener; message 0 takes the registered message
    // of the selector ("CSerialWnd_DefaultComMsg", "...2").
    virtual int32_t Open(const char* device, ISerialMessageTarget* target, uint32_t message = 0,
                         intptr_t parameter = 0, uint32_t inQueue = 0, uint32_t outQueue = 0);
    int32_t Close() override;
    // Posts target->OnSerialMessage(message, event | errors << 16, parameter)
    // through the dispatcher and, for received bytes, sets event pending;
    // 0 when it cannot post. A post that runs after the port was closed
    // calls nothing.
    int32_t OnEvent(uint32_t event, uint32_t errors) override;

    // Set while a posted event waits for its consumer; received bytes are
    // not reported again until the consumer clears it after draining.
    bool IsEventPending() const { return eventPending_.load(std::memory_order_acquire); }
    void ClearEventPending();
    void SetDispatcher(vexo::IUiDispatcher* dispatcher) { dispatcher_ = dispatcher; }
    uint32_t GetMessageId() const { return message_.load(); }
    int32_t GetSelector() const { return selector_; }

protected:
    bool HoldsReceiveEvents() const override { return IsEventPending(); }
    int32_t selector_ = 1;

private:
    std::atomic<bool> eventPending_{false};
    vexo::IUiDispatcher* dispatcher_;
    std::atomic<ISerialMessageTarget*> target_{nullptr};
    std::atomic<uint32_t> message_{0};
    std::atomic<intptr_t> parameter_{0};
    // Open generation: a posted call runs only while it is still current.
    std::shared_ptr<std::atomic<uint64_t>> generation_;
};

// The port of a device link; selector 1 for device slot 1, 2 for slot 2.
class CSerialMFC : public CSerialWnd {
public:
    explicit CSerialMFC(int32_t selector = 1, vexo::IUiDispatcher* dispatcher = nullptr,
                        vexo::IClock* clock = nullptr);
    ~CSerialMFC() override;
    using CSerialWnd::Open;
    // The window is the target (none: nothing is posted).
    int32_t Open(const char* device, ISerialMessageTarget* window, uint32_t message = 0,
                 intptr_t parameter = 0, uint32_t inQueue = 0, uint32_t outQueue = 0) override;
};

}  // namespace zem
