// Device simulator base: plays a device on the far side of a byte channel.
// A reader thread cuts what the host sends into requests (one splitter per
// telegram family), records every byte, and answers each request with the
// next scripted reply or the responder's bytes. PtyDevice puts it behind a
// pseudo-terminal whose slave is entered as "COMn" in SERIALCOMM of the
// test's settings folder (VEXO_REGISTRY_DIR must point at a temp folder).
//
// Simulators are written from the telegram layouts alone: they never call
// the codecs under test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace vexo::test {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);
std::string ToText(const Bytes& bytes);

// Cuts the bytes a host sent into requests.
class RequestSplitter {
public:
    virtual ~RequestSplitter() = default;
    // Given the bytes not yet taken: sets *skip to the count of noise bytes
    // at the front to drop, and returns the length of the complete request
    // that follows them (0 while it is incomplete).
    virtual size_t Split(const Bytes& pending, size_t* skip) = 0;
};

// Every byte is a request.
class ByteSplitter final : public RequestSplitter {
public:
    size_t Split(const Bytes& pending, size_t* skip) override;
};

// A request has a fixed length.
class FixedSplitter final : public RequestSplitter {
public:
    explicit FixedSplitter(size_t length) : length_(length) {}
    size_t Split(const Bytes& pending, size_t* skip) override;

private:
    size_t length_;
};

// A request runs up to and including a terminator ("\r", "\r\n", ...);
// with a start text, bytes before it are noise.
class TerminatorSplitter final : public RequestSplitter {
public:
    explicit TerminatorSplitter(std::string terminator, std::string start = {})
        : terminator_(std::move(terminator)), start_(std::move(start)) {}
    size_t Split(const Bytes& pending, size_t* skip) override;

private:
    std::string terminator_;
    std::string start_;
};

// A family's splitter written as a function.
class FunctionSplitter final : public RequestSplitter {
public:
    explicit FunctionSplitter(std::function<size_t(const Bytes&, size_t*)> fn) : fn_(std::move(fn)) {}
    size_t Split(const Bytes& pending, size_t* skip) override { return fn_(pending, skip); }

private:
    std::function<size_t(const Bytes&, size_t*)> fn_;
};

class SimulatedDevice {
public:
    // Answers one request (on the reader thread) with the chunks to send.
    using Responder = std::function<std::vector<Bytes>(const Bytes& request)>;

    explicit SimulatedDevice(std::unique_ptr<RequestSplitter> splitter = nullptr);
    virtual ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // Serves the descriptor (not owned) until Stop.
    void Start(int fd);
    void Stop();

    void SetSplitter(std::unique_ptr<RequestSplitter> splitter);
    // Used for requests when no scripted reply is queued.
    void SetResponder(Responder responder);
    // The next request is answered with these bytes (empty: no answer).
    void QueueReply(Bytes reply);
    void QueueReply(std::string_view reply) { QueueReply(ToBytes(reply)); }
    // Sends bytes of the device's own accord.
    bool Send(const Bytes& bytes);
    bool Send(std::string_view text) { return Send(ToBytes(text)); }

    // The record: every byte received, the requests cut from them, every
    // byte sent.
    Bytes Received();
    std::vector<Bytes> Requests();
    Bytes Sent();
    void ClearRecord();
    // Bounded waits for the record to grow (real time).
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit = kSimulatorWait);
    bool WaitForBytes(size_t count, std::chrono::milliseconds limit = kSimulatorWait);
    // The far side ended the channel (a socket peer closed or reset).
    bool WaitForFarSideGone(std::chrono::milliseconds limit = kSimulatorWait);
    // False while the reader is between reading bytes and having sent their
    // answers: what it took is then in Received() and its answers in Sent().
    bool Idle() const { return !taking_.load(); }

private:
    void Run();
    void Take(const uint8_t* data, size_t size);
    bool WriteAll(const Bytes& bytes);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex writeMutex_;
    std::unique_ptr<RequestSplitter> splitter_;
    Responder responder_;
    std::deque<Bytes> replies_;
    Bytes pending_;
    Bytes received_;
    Bytes sent_;
    std::vector<Bytes> requests_;
    bool gone_ = false;
    std::atomic<bool> taking_{false};
    int fd_ = -1;
    int stopFd_ = -1;
    std::thread reader_;
};

// A pseudo-terminal pair; the slave is entered as "COMn" in SERIALCOMM.
// The simulator keeps a slave descriptor of its own (raw, never read), so
// the line stays up while the port under test closes and reopens.
class PtyDevice : public SimulatedDevice {
public:
    explicit PtyDevice(int comNumber, std::unique_ptr<RequestSplitter> splitter = nullptr);
    ~PtyDevice() override;

    const std::string& PortName() const { return portName_; }
    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }
    // Takes the entry out of SERIALCOMM, and puts it back.
    void Unmap();
    void Map();

private:
    std::string portName_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace vexo::test
