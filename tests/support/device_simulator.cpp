/*
 * Plays a device on a descriptor: one reader thread takes the host's bytes, cuts them into
 * requests and sends the answers. Run waits for input and hands it to Take, which records and
 * splits under mutex_ and writes after releasing it. writeMutex_ keeps whole writes apart; where
 * both locks are held, writeMutex_ is taken first. An eventfd wakes the reader when Stop is
 * called. PtyDevice supplies a pseudo-terminal as the descriptor and enters its slave in the
 * settings.
 */
#include "tests/support/device_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/serial_port.h"
#include "platform/settings.h"

namespace vexo::test {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- splitters ----

size_t ByteSplitter::Split(const Bytes& pending, size_t* skip) {
    *skip = 0;
    return pending.empty() ? 0 : 1;
}

size_t FixedSplitter::Split(const Bytes& pending, size_t* skip) {
    *skip = 0;
    // With a length of 4 and 10 pending bytes, two calls cut 4 bytes each and the last 2 wait for
    // more. A length of 0 never yields a request.
    return length_ && pending.size() >= length_ ? length_ : 0;
}

namespace {

size_t Find(const Bytes& bytes, const std::string& text, size_t from) {
    // An empty text is never found, so an empty terminator never completes a request.
    if (text.empty() || bytes.size() < text.size()) return std::string::npos;
    for (size_t i = from; i + text.size() <= bytes.size(); ++i)
        if (std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) return i;
    return std::string::npos;
}

}  // namespace

// Example with start "#" and terminator "\r": for "xx#A1\r" the start is at 2 and the terminator
// at 5, so *skip is 2 and the length is 5 + 1 - 2 = 4, which is "#A1\r".
size_t TerminatorSplitter::Split(const Bytes& pending, size_t* skip) {
    *skip = 0;
    size_t begin = 0;
    if (!start_.empty()) {
        begin = Find(pending, start_, 0);
        // With a start text of 3 bytes and 5 pending bytes that lack it, 5 - 3 + 1 = 3 are dropped
        // and the last 2 kept.
        if (begin == std::string::npos) {
            // Keep a tail that may be the start of the start text.
            *skip = pending.size() >= start_.size() ? pending.size() - start_.size() + 1 : 0;
            return 0;
        }
        *skip = begin;
    }
    // The search begins behind the start text, so a terminator inside the start text does not end
    // the request.
    const size_t end = Find(pending, terminator_, begin + start_.size());
    // *skip stays set, so the noise is dropped even while the request is incomplete.
    if (end == std::string::npos) return 0;
    return end + terminator_.size() - begin;
}

// ---- simulated device ----

SimulatedDevice::SimulatedDevice(std::unique_ptr<RequestSplitter> splitter)
    : splitter_(splitter ? std::move(splitter) : std::make_unique<ByteSplitter>()) {}

SimulatedDevice::~SimulatedDevice() { Stop(); }

void SimulatedDevice::Start(int fd) {
    // Ends an earlier reader first, so a device can be started again on another descriptor.
    Stop();
    {
        std::lock_guard<std::mutex> write(writeMutex_);
        fd_ = fd;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = false;
    }
    // Created before the thread, because Run polls it from its first round.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader_ = std::thread([this] { Run(); });
}

// Does nothing when no reader was started or it has already been joined. It must not be called
// from a responder, which runs on the thread that is joined here.
void SimulatedDevice::Stop() {
    if (!reader_.joinable()) return;
    const uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    // The join comes before the close, so the reader never polls a closed descriptor. Clearing fd_
    // afterwards makes a later Send return false.
    reader_.join();
    close(stopFd_);
    stopFd_ = -1;
    std::lock_guard<std::mutex> write(writeMutex_);
    fd_ = -1;
}

void SimulatedDevice::SetSplitter(std::unique_ptr<RequestSplitter> splitter) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null splitter falls back to single bytes, so Take always has one to call. Bytes already
    // pending are cut by the new splitter when the next data arrives.
    splitter_ = splitter ? std::move(splitter) : std::make_unique<ByteSplitter>();
}

// The responder is called with mutex_ held, so it must not call Send, QueueReply or the record's
// methods, which lock it again. It returns its bytes instead.
void SimulatedDevice::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void SimulatedDevice::QueueReply(Bytes reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(std::move(reply));
}

bool SimulatedDevice::Send(const Bytes& bytes) { return WriteAll(bytes); }

Bytes SimulatedDevice::Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, since the reader may append at any time.
    return received_;
}

std::vector<Bytes> SimulatedDevice::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

Bytes SimulatedDevice::Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

void SimulatedDevice::ClearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    sent_.clear();
    requests_.clear();
    // Also forgets a half-received request. Queued replies, the splitter and the responder stay.
    pending_.clear();
}

bool SimulatedDevice::WaitForRequests(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is the total since the last ClearRecord, not the number of new requests, so the
    // wait returns at once if enough are there.
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool SimulatedDevice::WaitForBytes(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

bool SimulatedDevice::WaitForFarSideGone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Stays true until the next Start resets it.
    return changed_.wait_for(lock, limit, [&] { return gone_; });
}

bool SimulatedDevice::WriteAll(const Bytes& bytes) {
    // Held for the whole buffer, so bytes from Send and from the reader's answers do not mix.
    std::lock_guard<std::mutex> lock(writeMutex_);
    const int fd = fd_;
    if (fd < 0) return false;
    {
        // Recorded as handed to the channel, so a reader that has the bytes
        // finds them in the record.
        std::lock_guard<std::mutex> record(mutex_);
        sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    }
    size_t done = 0;
    // One deadline covers the whole buffer, but it is checked only when a write makes no progress.
    const auto deadline = std::chrono::steady_clock::now() + kSimulatorWait;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The channel is full: waits up to 10 ms for room, then tries again.
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    return true;
}

void SimulatedDevice::Take(const uint8_t* data, size_t size) {
    // Collected under the lock and written after it, because WriteAll locks mutex_ itself to
    // record the bytes.
    std::vector<Bytes> answers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.insert(received_.end(), data, data + size);
        pending_.insert(pending_.end(), data, data + size);
        for (;;) {
            size_t skip = 0;
            const size_t length = splitter_->Split(pending_, &skip);
            // Keeps the erase below in range, whatever a splitter returns.
            skip = std::min(skip, pending_.size());
            // A length that reaches past the pending bytes counts as incomplete. Only the noise is
            // dropped, and the rest waits for the next read.
            if (length == 0 || skip + length > pending_.size()) {
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(skip));
                break;
            }
            const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(skip);
            Bytes request(first, first + static_cast<std::ptrdiff_t>(length));
            pending_.erase(pending_.begin(), first + static_cast<std::ptrdiff_t>(length));
            requests_.push_back(request);
            // A queued reply goes before the responder. An empty one is used up as well and leaves
            // the request unanswered.
            if (!replies_.empty()) {
                answers.push_back(std::move(replies_.front()));
                replies_.pop_front();
            } else if (responder_) {
                for (auto& chunk : responder_(request)) answers.push_back(std::move(chunk));
            }
        }
    }
    // Waiters wake before the answers are written, so a test that needs both looks at Idle or Sent
    // too.
    changed_.notify_all();
    for (auto& a : answers)
        if (!a.empty()) WriteAll(a);
}

void SimulatedDevice::Run() {
    uint8_t buffer[4096];
    for (;;) {
        // There is no timeout, so an idle reader sleeps until data, a hang-up or the stop event
        // arrives.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop is checked before the data, so bytes still unread at that moment are left in
        // the channel.
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            // Set before the read, so Idle does not report true while bytes have left the channel
            // but are not yet in the record.
            taking_ = true;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) Take(buffer, static_cast<size_t>(n));
            taking_ = false;
            // Reads on even if a hang-up was reported with the data, so the peer's last bytes are
            // taken before gone_ is set.
            if (n > 0) continue;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n == 0) fds[0].revents |= POLLHUP;  // a socket peer's end
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The far side is gone (a socket peer): wait for the stop only.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                gone_ = true;
            }
            changed_.notify_all();
            pollfd stop{stopFd_, POLLIN, 0};
            poll(&stop, 1, -1);
            return;
        }
    }
}

// ---- pseudo-terminal ----

PtyDevice::PtyDevice(int comNumber, std::unique_ptr<RequestSplitter> splitter)
    : SimulatedDevice(std::move(splitter)), portName_("COM" + std::to_string(comNumber)) {
    // Checked before anything is opened, because Map below writes to the settings store.
    if (!std::getenv("VEXO_REGISTRY_DIR"))
        throw std::runtime_error("PtyDevice needs a test settings folder (VEXO_REGISTRY_DIR)");
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) throw std::runtime_error("pseudo-terminal slave does not open");
    termios t{};
    tcgetattr(slave_, &t);
    // Without raw mode the terminal would echo input, translate line ends and hold bytes back
    // until a line is complete.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    // The entry and the reader come last, once both descriptors are ready.
    Map();
    Start(master_);
}

PtyDevice::~PtyDevice() {
    // The reader polls master_, so it has to end before the descriptors are closed. The base
    // destructor's own Stop would come too late for that.
    Stop();
    Unmap();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void PtyDevice::Map() {
    // The slave path is the value's name and the COM name its data, which is why Unmap deletes by
    // path.
    if (auto key = SettingsStore::CreateKey(Hive::LocalMachine, kSerialCommKey))
        key->SetString(slavePath_, portName_);
}

void PtyDevice::Unmap() {
    if (auto key = SettingsStore::OpenKey(Hive::LocalMachine, kSerialCommKey)) key->DeleteValue(slavePath_);
}

}  // namespace vexo::test
