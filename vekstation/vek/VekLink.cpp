/*
 * Runs the serial link to a press: commands go out on the caller's thread while a listener thread
 * reads what comes in. TVek::sendCmd goes through the transceiver, which sends a telegram and
 * waits. The listener checks flow control and checksum, then either hands over a reply through
 * setReply or acknowledges a message and runs its event handler. Both threads share the telegram
 * object, with one mutex for writes and one for the reply. open builds port, flag, telegram,
 * transceiver and listener in this order, and freeLink stops the listener before it destroys the
 * rest.
 */
#include <poll.h>

#include <cstdio>
#include <utility>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "vekstation/vek/Vek.h"

namespace vek {

namespace {

constexpr int kPortCount = 16;
// This limit holds for each attempt, so with five sends an unanswered command fails after about
// 3000 ms.
constexpr int kReplyWaitMs = 600;
constexpr int kResends = 4;  // a command goes out at most five times
constexpr int kReadyWaitMs = 9000;
constexpr int kHeaderMs = 1000;
constexpr int kBodyMs = 200;
constexpr int kWriteMs = 600;
constexpr int kStepMs = 5;  // a wait re-reads the program clock at least this often

// The port's own waits are single real poll steps; every limit of the link
// is measured on the program clock around them.
vexo::IClock& RealClock() {
    static vexo::SteadyClock clock;
    return clock;
}

}  // namespace

// ---------------------------------------------------------------- telegram

TVekTelegram::TVekTelegram(TVek& owner, vexo::SerialPort& port, TTrace& trace)
    : owner_(owner), port_(port), trace_(trace) {}

// The caller's thread comes here with commands and the listener with acknowledgements, so the
// mutex keeps their bytes from mixing. A partial write moves done forward, and the rest is tried
// again until kWriteMs has passed.
void TVekTelegram::transmitMessage(const TDynamicByteArray& bytes) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    vexo::IClock& clock = vexo::SystemClock();
    const uint64_t deadline = clock.NowMs() + kWriteMs;
    size_t done = 0;
    int32_t error = vexo::win32::kSuccess;
    while (done < bytes.size()) {
        size_t written = 0;
        error = port_.Write(bytes.data() + done, bytes.size() - done, &written, 0);
        done += written;
        if (error == vexo::win32::kSuccess) break;
        if (error != vexo::win32::kTimeout || clock.NowMs() >= deadline) break;
        short ready = 0;
        port_.Wait(POLLOUT, kStepMs, -1, &ready);  // room in the driver
    }
    if (done < bytes.size()) {
        trace_.Add("[Vek] trasmitDataError");
        throw EVekError(
            FormatInt("[TVekTelegramm.transmitMessage] command could not be transmitted (Error: %d)", error));
    }
}

void TVekTelegram::transmitCommand(uint8_t code, const TDynamicByteArray& data) {
    // The telegram is kept so that a retry repeats it byte for byte, flow control included,
    // instead of building it anew from flow_.
    command_ = BuildTelegram(code, data, flow_);
    transmitMessage(command_);
}

void TVekTelegram::sendSynchMessageRetry() { transmitMessage(command_); }

void TVekTelegram::sendAck() {
    trace_.Add("[Vek Tx] VEK_CMD_ACK");
    const TDynamicByteArray ack = BuildTelegram(VEK_CMD_ACK, {}, flow_);
    transmitMessage(ack);
    // The acknowledgement is built from the flow state before this toggle. If the write throws,
    // the state stays as it was.
    flow_.toggleReceive();
}

// Runs before a command is sent, so that a reply left over from an earlier one is not taken for
// its answer.
void TVekTelegram::clearReply() {
    std::lock_guard<std::mutex> lock(replyMutex_);
    replyReady_ = false;
    replyEvent_.Reset();
}

// The wait ends at deadlineMs; waitMs only goes into the exception. The flag is tested first for a
// reply that is already there, and again afterwards, because it and not the event decides whether
// a reply came.
TDynamicByteArray TVekTelegram::waitForReceivedData(int waitMs, uint64_t deadlineMs) {
    vexo::IClock& clock = vexo::SystemClock();
    bool ready;
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        ready = replyReady_;
    }
    if (!ready) replyEvent_.WaitUntil(clock, deadlineMs);
    std::lock_guard<std::mutex> lock(replyMutex_);
    if (!replyReady_) throw EVekWaitTimeout(waitMs);
    replyEvent_.Reset();
    replyReady_ = false;
    return replyBuffer_;
}

void TVekTelegram::setReply() {
    // The send side is toggled before the waiting thread wakes, as that thread may build its next
    // telegram from flow_ at once.
    flow_.toggleSend();
    {
        std::lock_guard<std::mutex> lock(replyMutex_);
        replyBuffer_ = received_;
        replyReady_ = true;
    }
    replyEvent_.Set();
}

// The flag ends the loops, and the event wakes a poll in readAsynchron that would otherwise sit
// out its step.
void TVekTelegram::requestStop() {
    stop_ = true;
    stopEvent_.Signal();
}

// Returns true once count bytes are in, false on a stop or when limitMs has run out, and throws on
// a port error. A limitMs of 0 waits without end. Bytes are fetched before the time is checked, so
// with 20 of 22 bytes in hand the last two still count if they are there when the limit passes.
bool TVekTelegram::readAsynchron(uint8_t* buffer, int count, int limitMs) {
    vexo::IClock& clock = vexo::SystemClock();
    const uint64_t start = clock.NowMs();
    int got = 0;
    auto fail = [&](int32_t error) {
        trace_.Add("[Vek] ReadFile Error");
        throw EVekError(FormatInt("[VekTelegram.readAsynchron] error in ReadFile(): %d", error));
    };
    for (;;) {
        if (stop_) return false;
        size_t n = 0;
        const int32_t error = port_.ReadAvailable(buffer + got, static_cast<size_t>(count - got), &n);
        if (error != vexo::win32::kSuccess) fail(error);
        got += static_cast<int>(n);
        if (got >= count) return true;
        if (limitMs > 0 && clock.NowMs() - start >= static_cast<uint64_t>(limitMs)) {
            if (got > 0)
                trace_.Add(FormatInt("[VekTelegram.readAsynchron] read timeout %d bytes received", got));
            return false;
        }
        short ready = 0;
        const int32_t waited = port_.Wait(POLLIN, kStepMs, stopEvent_.fd(), &ready);
        if (waited != vexo::win32::kSuccess && waited != vexo::win32::kTimeout) fail(waited);
        // A hang-up or line error without data would wake every step forever.
        if (ready != 0 && !(ready & POLLIN)) fail(vexo::win32::kIoDevice);
    }
}

bool TVekTelegram::readHeader() {
    // If received_ is still empty after the flow check, Execute knows that the telegram consists
    // of its header alone.
    received_.clear();
    // The header's time runs from its first byte, so a telegram that starts
    // just before an idle wait would end is not cut in two.
    if (!readAsynchron(header_.data(), 1, 0)) return false;
    // When the second byte does not come in time the first is dropped, and the next byte read
    // counts as the start of a new header.
    return readAsynchron(header_.data() + 1, 1, kHeaderMs);
}

// Puts header and data into one buffer for the checksum: with n = 22 it holds 24 bytes, the data
// from index 2 on.
bool TVekTelegram::readBody(int n) {
    received_.assign(2 + static_cast<size_t>(n), 0);
    const bool complete = readAsynchron(received_.data() + 2, n, kBodyMs);
    received_[0] = header_[0];
    received_[1] = header_[1];
    return complete;
}

// Takes the bytes off the line so that they are not read as the next header. A short read is
// accepted, as nothing uses the result.
void TVekTelegram::discardBody(int n) {
    TDynamicByteArray scratch(static_cast<size_t>(n));
    readAsynchron(scratch.data(), n, kBodyMs);
}

// ---------------------------------------------------------------- ready flag, transceiver

bool TVekAsynchFlag::waitForReadyFlag(int ms) {
    // The listener signals this event on READY, ERROR and WARNING, so an error report ends the
    // wait as well.
    return event_.Wait(vexo::SystemClock(), static_cast<uint64_t>(ms));
}

void TVekTransceiver::sendCommand(uint8_t code, const TDynamicByteArray& data, TDynamicByteArray& reply) {
    // The first command, and the first after a lost link, is preceded by a flow control reset. If
    // that goes unanswered it throws, and communicating_ stays false.
    if (!communicating_ && code != VEK_CMD_FC_RESET) {
        TDynamicByteArray none;
        sendReceive(VEK_CMD_FC_RESET, {}, none);
    }
    communicating_ = true;
    // These two commands cancel a pending ready wait, so they get through even when the press
    // never reported ready.
    if (code == VEK_CMD_FC_RESET || code == VEK_CMD_INIT) readyWaitArmed_ = false;
    // A start command arms the wait without waiting itself. The next command then holds until the
    // ready flag, except GET_ERROR and GET_WARNING, which pass at once and leave the wait armed.
    // After a timeout it also stays armed, so the following command waits again.
    if (IsStartCommand(code)) {
        readyWaitArmed_ = true;
    } else if (readyWaitArmed_ && code != VEK_CMD_GET_ERROR && code != VEK_CMD_GET_WARNING) {
        if (!flag_.waitForReadyFlag(kReadyWaitMs)) throw EVekErrorWaitTimeout();
        readyWaitArmed_ = false;
    }
    sendReceive(code, data, reply);
}

void TVekTransceiver::sendReceive(uint8_t code, const TDynamicByteArray& data, TDynamicByteArray& reply) {
    const int n = static_cast<int>(reply.size());
    // The listener takes from here how many data bytes follow the acknowledgement, so the length
    // must be set before the command goes out.
    telegram_.expectedReplyLength = n;
    telegram_.clearReply();
    vexo::IClock& clock = vexo::SystemClock();
    // The wait runs from just before the write, so an answer that comes at
    // once always falls inside it.
    uint64_t sent = clock.NowMs();
    telegram_.transmitCommand(code, data);
    TDynamicByteArray got;
    for (int attempt = 0;; ++attempt) {
        try {
            got = telegram_.waitForReceivedData(kReplyWaitMs, sent + kReplyWaitMs);
            break;
        } catch (const EVekWaitTimeout&) {
            // Timeouts at attempts 0 to 3 send again, and the one at attempt 4 gives up. Clearing
            // communicating_ makes the next command begin with a reset.
            if (attempt >= kResends) {
                communicating_ = false;
                throw EVekErrorNoCommunication();
            }
            trace_.Add("[Vek] sendSynchMessageRetry");
            sent = clock.NowMs();
            telegram_.sendSynchMessageRetry();
        }
    }
    // A refusal carries no data, so it is tested before the length, which would otherwise report
    // it as a wrong length whenever data was expected.
    if (!got.empty() && got[0] == VEK_CMD_SYN_ERROR) throw EVekErrorCommandNotImplemented();
    // Header and data are counted together: 10 expected data bytes need a telegram of 12.
    if (static_cast<int>(got.size()) != n + 2) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "[TVekTransceiver.sendReceive] received length is incorrect (command %s, expected %d, "
                      "received %d",
                      VekCommandNames()[code].c_str(), n + 2, static_cast<int>(got.size()));
        throw EVekError(text);
    }
    if (n > 0) reply.assign(got.begin() + 2, got.end());
}

// ---------------------------------------------------------------- listener

TVekListener::TVekListener(TVek& owner, TVekTelegram& telegram, TVekAsynchFlag& flag, TTrace& trace)
    : owner_(owner), telegram_(telegram), flag_(flag), trace_(trace) {
    // The thread starts in the body, when the reference members are bound, because Execute uses
    // them at once.
    thread_ = std::thread(&TVekListener::Execute, this);
}

TVekListener::~TVekListener() { stop(); }

// Must run on another thread than the listener's, since a thread cannot join itself. A second call
// finds nothing to join and does no harm.
void TVekListener::stop() {
    telegram_.requestStop();
    if (thread_.joinable()) thread_.join();
}

// The handler runs on the listener thread, so nothing is read from the port until it returns,
// replies to commands included. An event without a handler is passed over.
void TVekListener::raise(VekEvent event) {
    const TNotifyEvent handler = owner_.GetEvent(event);
    if (handler) handler(this);
}

// Works through one telegram as a state machine: 1 reads the header, 2 checks flow control, 3
// reads the data of an acknowledgement, 4 checks the checksum and 5 dispatches. A reply takes 1,
// 2, 3, 4, 5; a message from the press has no data and skips 3.
void TVekListener::Execute() {
    bool repeated = false;
    try {
        while (!telegram_.stopRequested()) {
            switch (state_) {
                case 1:
                    if (telegram_.readHeader()) state_ = 2;
                    break;
                case 2: {
                    // The normal next state is set first, and the branches below override it.
                    state_ = 4;
                    repeated = false;
                    const uint8_t code = telegram_.header()[0];
                    try {
                        telegram_.flowControl().check(code, telegram_.header()[1]);
                        if (code == VEK_CMD_ACK) state_ = 3;
                    } catch (const EVekFlowCtrlAck&) {
                        // A stale reply is read and dropped with its data; a
                        // refusal has none.
                        if (code == VEK_CMD_ACK && telegram_.lastReplyLength > 0)
                            telegram_.discardBody(telegram_.lastReplyLength);
                        state_ = 1;
                    } catch (const EVekFlowCtrlMsg&) {
                        trace_.Add("[VEK Error] EVekFlowCtrlMsg");
                        // A repeated message must still pass the checksum and be acknowledged, but
                        // state 4 then skips the dispatch, so its handler does not run twice.
                        repeated = true;
                    }
                    break;
                }
                case 3: {
                    state_ = 4;
                    const int n = telegram_.expectedReplyLength;
                    // An incomplete reply is dropped without setReply, so the sender runs into its
                    // timeout and sends the command again.
                    if (n > 0 && !telegram_.readBody(n)) {
                        trace_.Add("[VEK Error] reply data incomplete");
                        state_ = 1;
                    }
                    break;
                }
                case 4:
                    state_ = 5;
                    if (telegram_.received().empty()) telegram_.received() = telegram_.header();
                    try {
                        TVekCheckSum::check(telegram_.received(), &trace_);
                        if (repeated) {
                            telegram_.sendAck();
                            state_ = 1;
                        }
                    } catch (const EVekCheckSum&) {
                        // A damaged telegram is neither acknowledged nor dispatched. If it was a
                        // reply, the sender's timeout leads to a resend.
                        trace_.Add("[VEK Error] wrong checksum");
                        state_ = 1;
                    }
                    break;
                case 5:
                    state_ = 1;
                    // Saved because the next command overwrites expectedReplyLength, while a
                    // repeat of this reply may still arrive and has to be discarded at its own
                    // length.
                    telegram_.lastReplyLength = telegram_.expectedReplyLength;
                    dispatchTelegram();
                    break;
            }
        }
    } catch (const std::exception& e) {
        // A failed port read or a failed acknowledgement ends the loop for good. Later commands
        // then get no reply and time out until the link is opened again.
        trace_.Add(std::string("[VEK Error] ") + e.what());
    }
    running_ = false;
}

void TVekListener::dispatchTelegram() {
    const uint8_t code = telegram_.received()[0];
    // The acknowledgement goes out before the handler runs, so a slow handler does not delay it.
    // The ready flag is also signalled first, which lets a waiting command go on meanwhile.
    auto message = [&](const char* name, VekEvent event, bool ready) {
        if (name) trace_.Add(std::string("[Vek Rx] VEK_CMD_") + name);
        telegram_.sendAck();
        if (ready) flag_.signal();
        // A failing handler must not end the listener.
        try {
            raise(event);
        } catch (const std::exception& e) {
            trace_.Add(std::string("[VEK Error] ") + e.what());
        } catch (...) {
            trace_.Add("[VEK Error] unknown exception");
        }
    };
    static const char* const kTrigger[] = {"TRIGGER_1_OK", "TRIGGER_2_OK", "TRIGGER_3_OK",
                                           "TRIGGER_4_OK", "TRIGGER_5_OK", "TRIGGER_6_OK"};
    static const char* const kQuality[] = {"QUALITY_1_RESULT", "QUALITY_2_RESULT", "QUALITY_3_RESULT",
                                           "QUALITY_4_RESULT", "QUALITY_5_RESULT", "QUALITY_6_RESULT"};
    // Maps a run of codes to a run of events, so the enumerators must be consecutive: code 132
    // gives OnTrigger1 + 2 and the name at index 2, TRIGGER_3_OK.
    auto nth = [](VekEvent first, int i) { return static_cast<VekEvent>(static_cast<int>(first) + i); };
    if (code == 96) {
        message("RCS_SRB_CLOSED", VekEvent::OnSrbClosed, false);
    } else if (code == 97) {
        message("RCS_SRB_OPENED", VekEvent::OnSrbOpened, false);
    } else if (code == 98) {
        message("RCS_CONFIRMED", VekEvent::OnRcsConfirmed, false);
    } else if (code == 99) {
        message(nullptr, VekEvent::OnSraClosed, false);
    } else if (code == 100) {
        message(nullptr, VekEvent::OnSraOpened, false);
    } else if (code == 101) {
        // Count has no handler, so this message is only acknowledged.
        message(nullptr, VekEvent::Count, false);
    } else if (code == VEK_CMD_READY) {
        message("READY", VekEvent::OnReady, true);
    } else if (code == VEK_CMD_ERROR) {
        message("ERROR", VekEvent::OnError, true);
    } else if (code >= 130 && code <= 135) {
        message(kTrigger[code - 130], nth(VekEvent::OnTrigger1, code - 130), false);
    } else if (code >= 136 && code <= 141) {
        message(nullptr, nth(VekEvent::OnInput1, code - 136), false);
    } else if (code >= 142 && code <= 147) {
        message(kQuality[code - 142], nth(VekEvent::OnQuality1, code - 142), false);
    } else if (code == VEK_CMD_WARNING) {
        message("WARNING", VekEvent::OnWarning, true);
    } else if (code >= 149 && code <= 158) {
        message(nullptr, nth(VekEvent::OnInput7, code - 149), false);
    } else if (code == VEK_CMD_SYN_ERROR) {
        trace_.Add("[Vek Rx] VEK_CMD_SYS_ERROR");
        // A refusal is handed over like a reply, which ends the sender's wait at once instead of
        // after all resends.
        telegram_.setReply();
    } else if (code == VEK_CMD_ACK) {
        trace_.Add("[Vek Rx] VEK_CMD_ACK");
        telegram_.setReply();
    } else if (code == VEK_CMD_FC_RESET) {
        trace_.Add("[Vek Rx] VEK_CMD_FC_RESET");
        telegram_.sendAck();
    }
}

// ---------------------------------------------------------------- TVek

TVek::TVek() = default;

TVek::~TVek() {
    // Skips the close, and its trace entry, when there is no link to free.
    if (open_ || listener_ || port_) close();
}

void TVek::SetComPort(int port) {
    // A new number takes effect with the next open; a link that is open is closed, not moved.
    comPort_ = port;
    if (open_) close();
}

void TVek::SetEvent(VekEvent event, TNotifyEvent handler) {
    if (event == VekEvent::Count) return;
    // The listener thread looks handlers up while others may set them, hence the lock.
    std::lock_guard<std::mutex> lock(eventMutex_);
    events_[static_cast<size_t>(event)] = std::move(handler);
}

// Returns a copy, so the handler runs without the mutex and may itself call SetEvent.
TNotifyEvent TVek::GetEvent(VekEvent event) const {
    if (event == VekEvent::Count) return {};
    std::lock_guard<std::mutex> lock(eventMutex_);
    return events_[static_cast<size_t>(event)];
}

void TVek::freeLink() {
    // The objects are taken out under the command lock, so no command is in
    // flight and later ones find the link closed; the listener is stopped
    // outside it, so a handler that sends a command cannot block the close.
    std::unique_ptr<TVekListener> listener;
    std::unique_ptr<TVekTransceiver> transceiver;
    std::unique_ptr<TVekTelegram> telegram;
    std::unique_ptr<TVekAsynchFlag> flag;
    std::unique_ptr<vexo::SerialPort> port;
    {
        std::lock_guard<std::recursive_mutex> lock(commandLock_);
        listener = std::move(listener_);
        transceiver = std::move(transceiver_);
        telegram = std::move(telegram_);
        flag = std::move(asynchFlag_);
        port = std::move(port_);
        open_ = false;
    }
    if (listener) listener->stop();
    // Users go before what they refer to: listener and transceiver hold the telegram and the flag,
    // and the telegram holds the port.
    listener.reset();
    transceiver.reset();
    telegram.reset();
    flag.reset();
    port.reset();  // closes the port and releases its lock
}

void TVek::close() {
    if (DeviceTrace) DeviceTrace->Add("[Vek] Close");
    freeLink();
}

void TVek::open() {
    if (!DeviceTrace) throw EVekError("[TVek.open] no press trace set");
    close();
    TTrace& trace = *DeviceTrace;
    // A unique_lock, because the error paths must release it before freeLink. Otherwise a handler
    // waiting for this lock would keep the listener from ending, and the join would hang.
    std::unique_lock<std::recursive_mutex> lock(commandLock_);
    try {
        if (comPort_ < 1 || comPort_ > kPortCount) {
            char text[128];
            std::snprintf(text, sizeof text, "[TVek.open] invalid port number (%d). Valid numbers are 1..%d.",
                          comPort_, kPortCount);
            throw EVekError(text);
        }
        port_ = std::make_unique<vexo::SerialPort>(&RealClock());
        const int32_t error = port_->Open("COM" + std::to_string(comPort_));
        if (error != vexo::win32::kSuccess) {
            char text[128];
            std::snprintf(text, sizeof text, "[TVek.open] could not open COM%d. (Error %d)", comPort_, error);
            throw EVekError(text);
        }
        // 38400 8N1, no handshake; DTR and RTS dropped where the device has
        // modem lines (a pseudo-terminal has none).
        vexo::SerialLine line;
        line.baudRate = 38400;
        if (port_->SetLine(line) != vexo::win32::kSuccess ||
            port_->SetFlow(false, false) != vexo::win32::kSuccess)
            throw EVekError("[TVek.open] could not set comm state");
        port_->LowerModemLines(vexo::kLineDtr | vexo::kLineRts);
        port_->TakeLineErrors();
        port_->SetBreak(false);
        asynchFlag_ = std::make_unique<TVekAsynchFlag>();
        telegram_ = std::make_unique<TVekTelegram>(*this, *port_, trace);
        transceiver_ = std::make_unique<TVekTransceiver>(*telegram_, *asynchFlag_, trace);
        listener_ = std::make_unique<TVekListener>(*this, *telegram_, *asynchFlag_, trace);
        trace.Add(FormatInt("Vek.open check Communication begin ComPort: %d", comPort_));
        TDynamicByteArray none;
        // Opening succeeds only if the press answers this reset; a silent port fails after the
        // resends.
        transceiver_->sendCommand(VEK_CMD_FC_RESET, {}, none);
        trace.Add(FormatInt("Vek.open check Communication done ComPort: %d", comPort_));
    } catch (const EVek& e) {
        lock.unlock();
        freeLink();
        // Link errors of different types leave here as EVekError with their text, as they do from
        // sendCmd.
        throw EVekError(e.what());
    } catch (...) {
        lock.unlock();
        freeLink();
        throw;
    }
    open_ = true;
}

// The size of reply on entry is the number of data bytes expected. The lock is recursive because
// sendSimpleCmd and getText already hold it when they call this.
void TVek::sendCmd(uint8_t code, const std::string& name, TDynamicByteArray& reply,
                   const TDynamicByteArray& data) {
    std::lock_guard<std::recursive_mutex> lock(commandLock_);
    if (!port_ || !transceiver_) throw EVekError("[TVek.sendCmd]:invalid output handle");
    if (DeviceTrace) DeviceTrace->Add("[Vek Tx] " + name);
    TDynamicByteArray answer = reply;  // the caller's bytes stay as they were on a failure
    try {
        transceiver_->sendCommand(code, data, answer);
    } catch (const EVek& e) {
        throw EVekError(e.what());
    }
    reply = std::move(answer);
}

void TVek::sendSimpleCmd(uint8_t code, const std::string& name) {
    // Taken before the shared FData and FReply are touched, so that two callers cannot mix their
    // buffers.
    std::lock_guard<std::recursive_mutex> lock(commandLock_);
    FData.clear();
    FReply.clear();
    sendCmd(code, name, FReply, FData);
}

std::string TVek::getText(uint8_t code, const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(commandLock_);
    FData.clear();
    // Ten bytes are requested by sizing the buffer; the blanks are overwritten by the answer.
    FReply.assign(10, ' ');
    sendCmd(code, name, FReply, FData);
    std::string text = BytesToString(FReply, FReply.size());
    text.resize(10, ' ');
    return text;
}

std::string TVek::getId() { return getText(VEK_CMD_GET_ID, "VEK_CMD_GET_ID"); }

std::string TVek::getSwVersion() { return getText(VEK_CMD_GET_SW_VERSION, "VEK_CMD_GET_SW_VERSION"); }

void TVek::fcReset() { sendSimpleCmd(VEK_CMD_FC_RESET, "VEK_CMD_FC_RESET"); }

void TVek::init() { sendSimpleCmd(VEK_CMD_INIT, "VEK_CMD_INIT"); }

void TVek::rcsSra(bool on) {
    if (on)
        sendSimpleCmd(VEK_CMD_RCS_SRA_ON, "VEK_CMD_RCS_SRA_ON");
    else
        sendSimpleCmd(VEK_CMD_RCS_SRA_OFF, "VEK_CMD_RCS_SRA_OFF");
}

}  // namespace vek
