/*
 * Plays the press end of the telegram protocol. The splitter cuts host bytes by a length that
 * depends on the code; Respond records the telegram, picks the scripted answer, applies the next
 * fault and returns the reply or leaves it to the timer thread. One mutex guards the scripts,
 * records and toggles shared by these threads and the test, and it is released before Send. Host
 * commands and press messages have separate toggle sequences. Waiting tests are woken through
 * changed_.
 */
#include "tests/support/press_simulator.h"

namespace vexo::test {

namespace {

constexpr uint8_t kSynError = 252;
constexpr uint8_t kAck = 253;
constexpr uint8_t kFcReset = 254;
constexpr uint8_t kSetPar = 50;

// ByteKey reaches at most 255 * 256 + 255 = 65535, so a key with bit 16 set cannot collide with
// one.
int AnyKey(uint8_t code) { return 0x10000 | code; }
int ByteKey(uint8_t code, uint8_t first) { return code * 256 + first; }

const std::map<uint8_t, size_t> kR51ParLength = {{103, 4}, {208, 5}, {209, 5}, {14, 11}};

}  // namespace

// Leaves out byte 1, which holds the checksum itself and the toggle. The result stays within 0 to
// 127, so bit 7 is free: a bare ACK gives 253 % 128 = 125, then 127 - 125 = 2.
uint8_t PressSimulator::Checksum(const Bytes& t) {
    unsigned sum = t.empty() ? 0 : t[0];
    for (size_t i = 2; i < t.size(); ++i) sum += t[i];
    return static_cast<uint8_t>(127 - sum % 128);
}

PressSimulator::PressSimulator(int comNumber, IClock& clock) : PtyDevice(comNumber), clock_(clock) {
    // Commands with data bytes; SET_PAR goes by its index.
    dataLength_ = {{29, 1}, {51, 1}, {52, 1}, {54, 1}, {63, 1}};
    parLength_ = kR51ParLength;
    SetSplitter(std::make_unique<FunctionSplitter>([this](const Bytes& pending, size_t* skip) -> size_t {
        *skip = 0;
        if (pending.empty()) return 0;
        const uint8_t code = pending[0];
        // Always two bytes, whatever the length tables say.
        if (code == kAck || code == kFcReset) return pending.size() >= 2 ? 2 : 0;
        // The length of a SET_PAR depends on its index byte, so wait until that has arrived.
        if (code == kSetPar && pending.size() < 3) return 0;
        // With the R51 lengths, SET_PAR 103 takes 2 + 4 = 6 bytes and an unlisted index 2 + 3 = 5.
        // DataLength locks mutex_, so the splitter must run without it.
        const size_t length = 2 + DataLength(code, pending.size() > 2 ? pending[2] : 0);
        return pending.size() >= length ? length : 0;
    }));
    SetResponder([this](const Bytes& request) { return Respond(request); });
    timer_ = std::thread([this] { RunTimer(); });
}

// The timer thread must be joined before the members it uses go away. Replies still waiting for
// their time are not sent.
PressSimulator::~PressSimulator() {
    Stop();  // no more requests reach Respond
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    timer_.join();
}

void PressSimulator::SetDataLength(uint8_t code, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    dataLength_[code] = length;
}

void PressSimulator::SetParLength(uint8_t index, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    parLength_[index] = length;
}

// An empty table makes every index fall back to the 3 bytes in DataLength. Either call discards
// lengths set by SetParLength.
void PressSimulator::UseR41Parameters(bool r41) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (r41)
        parLength_.clear();
    else
        parLength_ = kR51ParLength;
}

// A code missing from the table counts as having no data, so its data bytes would be cut as the
// start of the next telegram; register it with SetDataLength first.
size_t PressSimulator::DataLength(uint8_t code, uint8_t firstData) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (code == kSetPar) {
        const auto it = parLength_.find(firstData);
        return it != parLength_.end() ? it->second : 3;
    }
    const auto it = dataLength_.find(code);
    return it != dataLength_.end() ? it->second : 0;
}

void PressSimulator::Answer(uint8_t code, PressAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[AnyKey(code)] = std::move(answer);
}

void PressSimulator::Answer(uint8_t code, uint8_t first, PressAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[ByteKey(code, first)] = std::move(answer);
}

void PressSimulator::AnswerNext(uint8_t code, uint8_t first, PressAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextAnswers_[ByteKey(code, first)].push_back(std::move(answer));
}

void PressSimulator::QueueFault(PressFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

void PressSimulator::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

// Relies on the splitter for at least two bytes. An acknowledgement is only recorded and uses up
// neither an answer nor a fault.
std::vector<Bytes> PressSimulator::Respond(const Bytes& request) {
    const uint64_t now = clock_.NowMs();
    std::unique_lock<std::mutex> lock(mutex_);
    const uint8_t code = request[0];
    const int toggle = request[1] >> 7;
    const bool checksumOk = (request[1] & 0x7F) == Checksum(request);
    if (code == kAck) {
        acks_.push_back({request, now});
        // An acknowledgement must carry the toggle of the press message sent last.
        if (!checksumOk || toggle != lastMessageToggle_) ++badAcks_;
        lock.unlock();
        changed_.notify_all();
        return {};
    }
    // A resend has the same bytes, toggle included, so it is excused from the toggle check below.
    Command command{request, now, checksumOk, true, request == lastCommand_};
    if (code == kFcReset) {
        command.toggleOk = toggle == 1;
    } else if (toggle != expectedToggle_ && !command.resend) {
        command.toggleOk = false;
    }
    // Recorded before the checks below, so WaitForCommands also counts damaged and unanswered
    // commands.
    commands_.push_back(command);
    lastCommand_ = request;
    if (!checksumOk || silent_) {
        lock.unlock();
        changed_.notify_all();
        return {};  // a press ignores a damaged telegram
    }
    // Follows the bit received, even a wrong one, so a single slip is not reported again on the
    // next command.
    expectedToggle_ = toggle ^ 1;

    PressAnswer answer;
    const uint8_t first = request.size() > 2 ? request[2] : 0;
    // Order of choice: queued answer for code and byte, standing answer for both, standing answer
    // for the code, plain ACK. Without a data byte the key is -1, which no script uses.
    if (auto next = nextAnswers_.find(request.size() > 2 ? ByteKey(code, first) : -1);
        next != nextAnswers_.end() && !next->second.empty()) {
        answer = std::move(next->second.front());
        next->second.pop_front();
    } else if (auto it = answers_.find(request.size() > 2 ? ByteKey(code, first) : -1); it != answers_.end())
        answer = it->second;
    else if (auto any = answers_.find(AnyKey(code)); any != answers_.end())
        answer = any->second;
    PressFault fault;
    if (!faults_.empty()) {
        fault = faults_.front();
        faults_.pop_front();
    }
    lock.unlock();
    changed_.notify_all();

    Bytes reply = {answer.refuse ? kSynError : kAck, 0};
    if (!answer.refuse)
        for (uint8_t b : answer.data) reply.push_back(b);
    // Byte 1 is still 0 here, and Checksum skips it anyway. A bare ACK with toggle 1 gets 128 | 2
    // = 130.
    reply[1] = static_cast<uint8_t>((fault.stale ? toggle ^ 1 : toggle) << 7 | Checksum(reply));
    // Flipping the lowest bit spoils the checksum but leaves the toggle intact.
    if (fault.corrupt) reply[1] ^= 0x01;
    // A cut to 0 empties the reply, which then counts as dropped; a cut beyond the end changes
    // nothing.
    if (fault.cutTo >= 0 && static_cast<size_t>(fault.cutTo) < reply.size())
        reply.resize(static_cast<size_t>(fault.cutTo));
    if (fault.drop || reply.empty()) return {};
    if (fault.delayMs > 0) {
        // The delay counts from the command's arrival. Schedule takes the mutex itself, so it must
        // be free by now.
        Schedule(now + fault.delayMs, std::move(reply));
        return {};
    }
    return {reply};
}

void PressSimulator::Schedule(uint64_t dueMs, Bytes bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timed_.emplace(dueMs, std::move(bytes));
    }
    changed_.notify_all();
}

void PressSimulator::RunTimer() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (!timed_.empty() && clock_.NowMs() >= timed_.begin()->first) {
            // Taken out of the map before unlocking, since ClearPending may empty the map during
            // Send.
            Bytes bytes = std::move(timed_.begin()->second);
            timed_.erase(timed_.begin());
            lock.unlock();
            Send(bytes);
            lock.lock();
            continue;
        }
        // The clock may be virtual: look at it again every real millisecond.
        changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// Discards the waiting replies unsent; one the timer thread has already taken out still goes out.
void PressSimulator::ClearPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    timed_.clear();
}

// The lock ends before the call below, which takes the same non-recursive mutex.
void PressSimulator::SendMessage(uint8_t code, bool repeat) {
    int toggle;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (repeat)
            toggle = lastMessageToggle_;
        else if (code == kFcReset)
            toggle = 1;
        else
            toggle = nextMessageToggle_ < 0 ? 0 : nextMessageToggle_;
    }
    SendMessageWithToggle(code, toggle);
}

void PressSimulator::SendMessageWithToggle(uint8_t code, int toggle) {
    Bytes message = {code, 0};
    // Code 96 with toggle 1 gives 128 | (127 - 96) = 159.
    message[1] = static_cast<uint8_t>((toggle & 1) << 7 | Checksum(message));
    {
        // Set before Send, so that a quick acknowledgement is judged against this message.
        std::lock_guard<std::mutex> lock(mutex_);
        // The host answers with the message's bit; after an FC_RESET it
        // expects 0, otherwise the other bit.
        lastMessageToggle_ = toggle & 1;
        nextMessageToggle_ = code == kFcReset ? 0 : (toggle & 1) ^ 1;
    }
    Send(message);
}

std::vector<PressSimulator::Command> PressSimulator::Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::vector<PressSimulator::Command> PressSimulator::Commands(uint8_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Command> out;
    for (const auto& c : commands_)
        if (c.bytes[0] == code) out.push_back(c);
    return out;
}

std::vector<std::pair<Bytes, uint64_t>> PressSimulator::Acks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return acks_;
}

int PressSimulator::BadAcks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return badAcks_;
}

// Counts all commands since construction, so it returns at once if enough have come. The limit is
// real time, not clock_ time.
bool PressSimulator::WaitForCommands(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return commands_.size() >= count; });
}

bool PressSimulator::WaitForAcks(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return acks_.size() >= count; });
}

}  // namespace vexo::test
