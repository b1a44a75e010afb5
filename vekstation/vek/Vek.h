// The vek press link: telegram codec (checksum, toggle bits, command names)
// and TVek, which opens the press's serial port, sends commands and waits for
// their replies with resends, and reads, acknowledges and raises the messages
// the press sends on its own.
//
// Telegram: byte 0 command code, byte 1 toggle bit (bit 7) OR checksum
// (bits 0-6, the seven low bits of the sum of byte 0 and the data bytes,
// inverted), then the data bytes the command defines. A reply is ACK (253)
// with the N data bytes of the command it answers; every other telegram from
// the press is 2 bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/auto_reset_event.h"
#include "platform/serial_port.h"
#include "vekstation/vek/DataConverter.h"
#include "vekstation/vek/uTrace.h"

namespace vek {

// Command codes the link itself uses or tells apart.
constexpr uint8_t VEK_CMD_START = 1;
constexpr uint8_t VEK_CMD_INIT = 3;
constexpr uint8_t VEK_CMD_START_1 = 9;
constexpr uint8_t VEK_CMD_START_10 = 18;
constexpr uint8_t VEK_CMD_RETRY = 23;
constexpr uint8_t VEK_CMD_START_EXT = 29;
constexpr uint8_t VEK_CMD_GET_ERROR = 49;
constexpr uint8_t VEK_CMD_SET_PAR = 50;
constexpr uint8_t VEK_CMD_GET_PAR = 51;
constexpr uint8_t VEK_CMD_GET_SW_VERSION = 59;
constexpr uint8_t VEK_CMD_GET_ID = 60;
constexpr uint8_t VEK_CMD_GET_WARNING = 62;
constexpr uint8_t VEK_CMD_RCS_SRA_ON = 80;
constexpr uint8_t VEK_CMD_RCS_SRA_OFF = 81;
constexpr uint8_t VEK_CMD_READY = 128;
constexpr uint8_t VEK_CMD_ERROR = 129;
constexpr uint8_t VEK_CMD_WARNING = 148;
constexpr uint8_t VEK_CMD_SYN_ERROR = 252;
constexpr uint8_t VEK_CMD_ACK = 253;
constexpr uint8_t VEK_CMD_FC_RESET = 254;

// 256 names by code; unnamed codes read "CMD-<n>".
const std::array<std::string, 256>& VekCommandNames();

// printf with one int, for the link's texts.
std::string FormatInt(const char* format, int a);

// START, START_1 .. START_10, RETRY, START_EXT.
bool IsStartCommand(uint8_t code);

// Failures kept inside the link.
class EVek : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EVekFlowCtrlAck : public EVek {
public:
    EVekFlowCtrlAck() : EVek("[TVekFlowControl.check]") {}
};
class EVekFlowCtrlMsg : public EVek {
public:
    EVekFlowCtrlMsg() : EVek("[TVekFlowControl.check]") {}
};
class EVekCheckSum : public EVek {
public:
    EVekCheckSum() : EVek("[TVekCheckSum.check]") {}
};
class EVekWaitTimeout : public EVek {
public:
    explicit EVekWaitTimeout(int ms);
};

// Failures that reach the callers.
class EVekError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EVekErrorWaitTimeout : public EVekError {
public:
    EVekErrorWaitTimeout() : EVekError("[TVekAsynchFlag.waitForReadyFlag]") {}
};
class EVekErrorCommandNotImplemented : public EVekError {
public:
    EVekErrorCommandNotImplemented()
        : EVekError("[TVekTransceiver.sendReceive] command not implemented! (SYN_ERROR)") {}
};
class EVekErrorNoCommunication : public EVekError {
public:
    EVekErrorNoCommunication() : EVekError("vek: No Communication") {}
};

class TVekCheckSum {
public:
    // Over byte 0 and the data bytes (byte 1 is not summed).
    static uint8_t calculate(const TDynamicByteArray& telegram);
    // Byte 1 := its toggle bit OR the checksum.
    static void set(TDynamicByteArray& telegram);
    // EVekCheckSum (after "[Vek FlowControl] Error" to the trace) on a mismatch.
    static void check(const TDynamicByteArray& telegram, TTrace* trace);
};

// Toggle state of one link. The send toggle is flipped by the listener and
// read by the sender, so the bits are atomic.
class TVekFlowControl {
public:
    // Byte 1 |= the receive toggle for ACK; FC_RESET first sets the send
    // toggle to 1; every other code takes the send toggle.
    void set(TDynamicByteArray& telegram);
    // Checks a received header; EVekFlowCtrlAck for a stale reply or
    // refusal, EVekFlowCtrlMsg for a repeated press message.
    void check(uint8_t code, uint8_t control);
    void toggleSend() { sendToggle_ ^= 1; }
    void toggleReceive() { receiveToggle_ ^= 1; }

    int sendToggle() const { return sendToggle_; }
    int receiveToggle() const { return receiveToggle_; }
    bool receiveSynchronised() const { return receiveSynchronised_; }

private:
    std::atomic<int> sendToggle_{0};
    std::atomic<int> receiveToggle_{0};
    std::atomic<bool> receiveSynchronised_{false};
};

// Builds a command telegram: code, control byte, data; checksum and toggle set.
TDynamicByteArray BuildTelegram(uint8_t code, const TDynamicByteArray& data, TVekFlowControl& flow);

// Press events. Handlers run on the listener thread; while one runs nothing
// is read from the press, so a handler must never wait for a thread that
// may itself be waiting for a reply of this link.
enum class VekEvent {
    OnReady,
    OnError,
    OnWarning,
    OnTrigger1,
    OnTrigger2,
    OnTrigger3,
    OnTrigger4,
    OnTrigger5,
    OnTrigger6,
    OnQuality1,
    OnQuality2,
    OnQuality3,
    OnQuality4,
    OnQuality5,
    OnQuality6,
    OnInput1,
    OnInput2,
    OnInput3,
    OnInput4,
    OnInput5,
    OnInput6,
    OnInput7,
    OnInput8,
    OnInput9,
    OnInput10,
    OnInput11,
    OnInput12,
    OnInput13,
    OnInput14,
    OnInput15,
    OnInput16,
    OnSrbClosed,
    OnSrbOpened,
    OnRcsConfirmed,
    OnSraClosed,
    OnSraOpened,
    Count
};
// The sender passed is the listener thread object.
using TNotifyEvent = std::function<void(void* sender)>;

class TVek;
class TVekListener;

// Byte state of an open link and the reply hand-over.
class TVekTelegram {
public:
    TVekTelegram(TVek& owner, vexo::SerialPort& port, TTrace& trace);

    void transmitCommand(uint8_t code, const TDynamicByteArray& data);
    void sendSynchMessageRetry();
    void sendAck();
    // A command's first transmission: forget a reply that came after its
    // sender had given up.
    void clearReply();
    // Waits for the hand-over until `deadlineMs` (clock time); EVekWaitTimeout
    // with `waitMs` in its text when none came.
    TDynamicByteArray waitForReceivedData(int waitMs, uint64_t deadlineMs);
    void setReply();

    bool readHeader();
    bool readBody(int n);
    void discardBody(int n);

    TVekFlowControl& flowControl() { return flow_; }
    const TDynamicByteArray& header() const { return header_; }
    TDynamicByteArray& received() { return received_; }
    std::atomic<int> expectedReplyLength{0};
    int lastReplyLength = 0;

    // Wakes a read in progress (the listener's stop).
    void requestStop();
    bool stopRequested() const { return stop_.load(); }

private:
    bool readAsynchron(uint8_t* buffer, int count, int limitMs);
    void transmitMessage(const TDynamicByteArray& bytes);

    TVek& owner_;
    vexo::SerialPort& port_;
    TTrace& trace_;
    TVekFlowControl flow_;
    TDynamicByteArray header_ = TDynamicByteArray(2);
    TDynamicByteArray command_;
    TDynamicByteArray received_;
    std::mutex writeMutex_;
    std::mutex replyMutex_;
    TDynamicByteArray replyBuffer_;
    bool replyReady_ = false;
    vexo::AutoResetEvent replyEvent_;
    std::atomic<bool> stop_{false};
    vexo::StopEvent stopEvent_;
};

// Ready wait after start commands: signalled on READY, WARNING and ERROR.
class TVekAsynchFlag {
public:
    void signal() { event_.Set(); }
    // False when no signal came within `ms`.
    bool waitForReadyFlag(int ms);

private:
    vexo::AutoResetEvent event_;
};

class TVekTransceiver {
public:
    TVekTransceiver(TVekTelegram& telegram, TVekAsynchFlag& flag, TTrace& trace)
        : telegram_(telegram), flag_(flag), trace_(trace) {}
    // Sends a command and waits for its reply; `reply` holds N bytes on entry
    // (the reply data length) and the reply data on return.
    void sendCommand(uint8_t code, const TDynamicByteArray& data, TDynamicByteArray& reply);
    bool communicating() const { return communicating_; }

private:
    void sendReceive(uint8_t code, const TDynamicByteArray& data, TDynamicByteArray& reply);

    TVekTelegram& telegram_;
    TVekAsynchFlag& flag_;
    TTrace& trace_;
    bool communicating_ = false;
    bool readyWaitArmed_ = false;
};

class TVekListener {
public:
    TVekListener(TVek& owner, TVekTelegram& telegram, TVekAsynchFlag& flag, TTrace& trace);
    ~TVekListener();
    // Tells the thread to stop and waits until it has ended.
    void stop();
    bool running() const { return running_.load(); }

private:
    void Execute();
    void dispatchTelegram();
    void raise(VekEvent event);

    TVek& owner_;
    TVekTelegram& telegram_;
    TVekAsynchFlag& flag_;
    TTrace& trace_;
    int state_ = 1;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class TVek {
public:
    TVek();
    // Closes an open link. A subclass whose event handlers use its own
    // members closes the link in its own destructor.
    virtual ~TVek();
    TVek(const TVek&) = delete;
    TVek& operator=(const TVek&) = delete;

    // Stores the port number (1..16); closes an open link.
    void SetComPort(int port);
    int ComPort() const { return comPort_; }
    TTrace* DeviceTrace = nullptr;  // must be set before open

    void open();
    void close();
    bool isOpen() const { return open_; }

    // The one path of every command. `reply` holds the expected number of
    // reply data bytes on entry and the reply data on return. Serialised by
    // CommandLock(); only EVekError leaves it.
    void sendCmd(uint8_t code, const std::string& name, TDynamicByteArray& reply,
                 const TDynamicByteArray& data);
    void sendSimpleCmd(uint8_t code, const std::string& name);
    std::string getId();
    std::string getSwVersion();
    void fcReset();
    void init();
    void rcsSra(bool on);

    // Held by sendCmd; callers that fill FData and FReply take it around the
    // whole operation (it is recursive).
    std::recursive_mutex& CommandLock() { return commandLock_; }

    void SetEvent(VekEvent event, TNotifyEvent handler);
    TNotifyEvent GetEvent(VekEvent event) const;

protected:
    TDynamicByteArray FReply;
    TDynamicByteArray FData;

private:
    std::string getText(uint8_t code, const std::string& name);
    void freeLink();

    int comPort_ = 0;
    std::atomic<bool> open_{false};
    std::recursive_mutex commandLock_;
    mutable std::mutex eventMutex_;
    std::array<TNotifyEvent, static_cast<size_t>(VekEvent::Count)> events_;
    std::unique_ptr<vexo::SerialPort> port_;
    std::unique_ptr<TVekAsynchFlag> asynchFlag_;
    std::unique_ptr<TVekTelegram> telegram_;
    std::unique_ptr<TVekTransceiver> transceiver_;
    std::unique_ptr<TVekListener> listener_;
};

}  // namespace vek
