// Helpers of the Nexolink tests: a private bus folder and settings store per
// test, controls made through the module's factory, event recorders, a raw
// bus client, and the peer process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nexolink/ipcbus.h"
#include "nexolink/ipcreceiverctl.h"
#include "nexolink/ipcsenderctl.h"
#include "nexolink/nexolink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tied_child.h"
#include "tests/support/wait.h"

namespace nexolink::test {

inline std::unique_ptr<INexolinkControl> Make(const char* classId) {
    IClassFactory* factory = nullptr;
    INexolinkControl* control = nullptr;
    if (DllGetClassObject(classId, &factory) != kS_OK || factory->CreateInstance(&control) != kS_OK)
        return nullptr;
    return std::unique_ptr<INexolinkControl>(control);
}

inline std::unique_ptr<CIPCReceiverCtrl> MakeReceiver() {
    return std::unique_ptr<CIPCReceiverCtrl>(
        static_cast<CIPCReceiverCtrl*>(Make(kReceiverClassId).release()));
}

inline std::unique_ptr<CIPCSenderCtrl> MakeSender() {
    return std::unique_ptr<CIPCSenderCtrl>(static_cast<CIPCSenderCtrl*>(Make(kSenderClassId).release()));
}

// Records the events of any number of controls in one ordered list.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<const void*> addresses;

    struct Receiver : IIPCReceiverEvents {
        Recorder* r;
        std::string tag;
        std::function<void()> onCall;
        void OnReceiveCall() override {
            r->events.push_back(tag + ":call");
            if (onCall) onCall();
        }
        void OnReceiveData(const void* pData, int16_t DataSize) override {
            r->events.push_back(tag + ":data");
            auto* p = static_cast<const uint8_t*>(pData);
            r->blocks.emplace_back(p, p + (DataSize > 0 ? DataSize : 0));
            r->addresses.push_back(pData);
        }
    };
    struct Sender : IIPCSenderEvents {
        Recorder* r;
        std::string tag;
        std::function<void()> onReply;
        void onReceiverReply() override {
            r->events.push_back(tag + ":reply");
            if (onReply) onReply();
        }
        void OnReceiverDestroyed() override { r->events.push_back(tag + ":destroyed"); }
    };

    std::vector<std::unique_ptr<Receiver>> receivers;
    std::vector<std::unique_ptr<Sender>> senders;

    Receiver* Listen(IIPCReceiver* control, const std::string& tag) {
        receivers.push_back(std::make_unique<Receiver>());
        receivers.back()->r = this;
        receivers.back()->tag = tag;
        control->Advise(receivers.back().get());
        return receivers.back().get();
    }
    Sender* Listen(IIPCSender* control, const std::string& tag) {
        senders.push_back(std::make_unique<Sender>());
        senders.back()->r = this;
        senders.back()->tag = tag;
        control->Advise(senders.back().get());
        return senders.back().get();
    }
    void Clear() {
        events.clear();
        blocks.clear();
        addresses.clear();
    }
};

// Private bus folder and settings store.
class BusFixture : public ::testing::Test {
protected:
    vexo::test::TempDir runtime_;
    vexo::test::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path()};
    vexo::test::ScopedRegistry registry_;
    std::string Folder() const { return runtime_.path() + "/nexolink"; }
    bool Exists(const std::string& name) const {
        return ::access((Folder() + "/" + name).c_str(), F_OK) == 0;
    }
    std::vector<std::string> Entries(char prefix) const {
        std::vector<std::string> r;
        for (auto& n : ListFolder(Folder()))
            if (n[0] == prefix) r.push_back(n);
        return r;
    }
};

// A raw bus peer speaking packets directly (a misbehaving or foreign program).
struct RawClient {
    Socket s;
    bool Connect(const std::string& folder, const std::string& endpoint) {
        return ConnectEndpoint(folder, endpoint, s) == ConnectResult::Ok;
    }
    bool Write(uint16_t kind, wire::Header h, const std::string& payload = {}) {
        return WritePacket(s.fd(), kind, h, payload.data(), payload.size());
    }
    bool WriteRaw(const std::vector<uint8_t>& bytes) {
        return ::send(s.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Waits for one packet (real time, bounded); false when the peer closed.
    bool Read(Packet& p, int timeoutMs = 5000) {
        pollfd fd{s.fd(), POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) return false;
        return ReadPacket(s.fd(), p) == ReadResult::Ok;
    }
};

// Builds a raw packet: header fields as given, payload bytes appended.
inline std::vector<uint8_t> RawPacket(wire::Header h, size_t payloadBytes) {
    std::vector<uint8_t> b(sizeof h + payloadBytes, 0x5A);
    std::memcpy(b.data(), &h, sizeof h);
    return b;
}

// Serves this process's endpoints until done() (real-time bound; a harness
// limit, not a time-out under test).
inline ::testing::AssertionResult ServeUntil(INexolinkControl* control, const std::function<bool()>& done,
                                             int limitMs = 10000) {
    return vexo::test::WaitUntil("the condition, this process's endpoints served", done,
                                 {.limit = std::chrono::milliseconds(limitMs), .step = [control] {
                                      pollfd p{control->ServiceHandle(), POLLIN, 0};
                                      if (::poll(&p, 1, 10) > 0) control->ServeMessages();
                                  }});
}

// The peer program, driven through its stdin and stdout. While the test
// waits for its lines, `serve` keeps this process's endpoints served.
class Peer {
public:
    explicit Peer(INexolinkControl* serve = nullptr) : serve_(serve) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        using vexo::test::ChildIo;
        pid_ = vexo::test::StartTiedChild(NEXOLINK_PEER, {NEXOLINK_PEER},
                                          {ChildIo::Dup(in[0], 0), ChildIo::Dup(out[1], 1)});
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Peer() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) {
            // Stdin closed: the peer ends; it is killed if it does not.
            for (int i = 0; i < 500 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
                if (idle_) idle_();
                ServeFor(10);
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0; }
    // Ends the peer at once, without a word to anybody.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

    void Send(const std::string& line) {
        std::string s = line + "\n";
        [[maybe_unused]] ssize_t n = ::write(in_, s.data(), s.size());
    }
    // Next line of the peer; "" when none came in time.
    std::string ReadLine(int limitMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (std::chrono::steady_clock::now() > end) return {};
            if (idle_) idle_();
            pollfd fds[2] = {{out_, POLLIN, 0}, {serve_ ? serve_->ServiceHandle() : -1, POLLIN, 0}};
            if (::poll(fds, 2, 10) <= 0) continue;
            if (fds[1].revents & POLLIN) serve_->ServeMessages();
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                char buf[512];
                ssize_t n = ::read(out_, buf, sizeof buf);
                if (n <= 0) return {};
                buffer_.append(buf, static_cast<size_t>(n));
            }
        }
    }
    // Sends a command and returns the lines the peer wrote up to its "ok".
    std::vector<std::string> Command(const std::string& line) {
        Send(line);
        std::vector<std::string> lines;
        for (;;) {
            std::string l = ReadLine();
            if (l.empty() || l == "ok") return lines;
            lines.push_back(l);
        }
    }
    // A full line is there already, without waiting and without serving.
    bool LineWaiting() {
        pollfd p{out_, POLLIN, 0};
        return buffer_.find('\n') != std::string::npos || ::poll(&p, 1, 0) > 0;
    }
    // Runs between polls while waiting for lines (e.g. pumping a dispatcher).
    void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }
    void ServeFor(int ms) {
        if (!serve_) {
            ::poll(nullptr, 0, ms);
            return;
        }
        pollfd p{serve_->ServiceHandle(), POLLIN, 0};
        if (::poll(&p, 1, ms) > 0) serve_->ServeMessages();
    }

private:
    INexolinkControl* serve_;
    std::function<void()> idle_;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace nexolink::test
