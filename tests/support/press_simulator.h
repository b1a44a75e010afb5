// A vek crimp press behind a pseudo-terminal ("COMn" in SERIALCOMM of the
// test's settings folder), written from the telegram layout alone:
//   byte 0 code, byte 1 toggle bit 7 | checksum (the low seven bits of the sum
//   of byte 0 and the data bytes, inverted), then the command's data bytes.
// It checks the checksum and toggle of every command and records it with the
// clock's time, answers from a script per (code, first data byte) with reply
// data (ACK 253 + data) or a refusal (SYN_ERROR 252), sends press messages
// with the expected or a repeated toggle, and can delay (on the clock), drop,
// cut short, corrupt or send stale replies.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "platform/clock.h"
#include "tests/support/device_simulator.h"

namespace vexo::test {

// How one answer goes wrong (or not).
struct PressFault {
    uint64_t delayMs = 0;  // sent this long (clock time) after the command arrived
    bool drop = false;     // never sent
    int cutTo = -1;        // only the first cutTo bytes are sent
    bool corrupt = false;  // checksum wrong
    bool stale = false;    // toggle bit inverted
};

struct PressAnswer {
    Bytes data;           // reply data after ACK
    bool refuse = false;  // SYN_ERROR instead
};

class PressSimulator : public PtyDevice {
public:
    struct Command {
        Bytes bytes;
        uint64_t atMs = 0;  // clock time of arrival
        bool checksumOk = true;
        bool toggleOk = true;
        bool resend = false;  // the same bytes as the command before
    };

    PressSimulator(int comNumber, IClock& clock);
    ~PressSimulator() override;

    // Data bytes of a command by its code; SET_PAR by its index byte. The
    // SET_PAR lengths at the start are those of the R51 family (103 selects a
    // DSP variable by index and sub-index, 208/209 carry 32-bit values, 14 a
    // crimp set); UseR41Parameters(true) makes every SET_PAR one index and
    // one 16-bit value, as an R41 takes them (its 103 is the upper trigger),
    // and (false) goes back to the R51 family's lengths.
    void SetDataLength(uint8_t code, size_t length);
    void UseR41Parameters(bool r41);
    void SetParLength(uint8_t index, size_t length);
    size_t DataLength(uint8_t code, uint8_t firstData) const;

    // Answers every later (code, first data byte) command; without a first
    // byte the answer serves every command of that code not scripted by byte.
    // Unscripted commands get ACK without data.
    void Answer(uint8_t code, PressAnswer answer);
    void Answer(uint8_t code, uint8_t first, PressAnswer answer);
    // One answer for the next (code, first data byte) command, ahead of the
    // standing ones; several queue up in order.
    void AnswerNext(uint8_t code, uint8_t first, PressAnswer answer);
    // Faults for the next answers, one per command, in order.
    void QueueFault(PressFault fault);
    // No answer to anything while set.
    void SetSilent(bool silent);

    // A press message (96..101, 128..158, or FC_RESET 254): with the toggle
    // the host expects next, the last one again (repeat), or a given bit.
    void SendMessage(uint8_t code, bool repeat = false);
    void SendMessageWithToggle(uint8_t code, int toggle);
    // Any bytes, as they are.
    bool SendRaw(const Bytes& bytes) { return Send(bytes); }

    std::vector<Command> Commands();
    // Commands with a given code.
    std::vector<Command> Commands(uint8_t code);
    // Acknowledgements the host sent, as (bytes, clock time).
    std::vector<std::pair<Bytes, uint64_t>> Acks();
    // Acknowledgements whose toggle was not that of the message they answer,
    // or whose checksum was wrong.
    int BadAcks();
    bool WaitForCommands(size_t count, std::chrono::milliseconds limit = kSimulatorWait);
    bool WaitForAcks(size_t count, std::chrono::milliseconds limit = kSimulatorWait);
    // Sends answers still waiting for their time, at once (a test's end).
    void ClearPending();

    static uint8_t Checksum(const Bytes& telegram);

private:
    std::vector<Bytes> Respond(const Bytes& request);
    void Schedule(uint64_t dueMs, Bytes bytes);
    void RunTimer();

    IClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint8_t, size_t> dataLength_;
    std::map<uint8_t, size_t> parLength_;
    std::map<int, PressAnswer> answers_;                  // key code * 256 + first byte, or code | 0x10000
    std::map<int, std::deque<PressAnswer>> nextAnswers_;  // key code * 256 + first byte
    std::deque<PressFault> faults_;
    bool silent_ = false;
    std::vector<Command> commands_;
    std::vector<std::pair<Bytes, uint64_t>> acks_;
    int badAcks_ = 0;
    Bytes lastCommand_;
    int expectedToggle_ = 0;
    int nextMessageToggle_ = -1;  // -1: none sent yet, any bit is taken
    int lastMessageToggle_ = 0;
    std::multimap<uint64_t, Bytes> timed_;
    bool stop_ = false;
    std::thread timer_;
};

}  // namespace vexo::test
