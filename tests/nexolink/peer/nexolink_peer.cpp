// Peer process for the Nexolink tests: hosts one sender and, on request, one
// receiver, takes commands on stdin and reports events on stdout.
//   join NAME        create the receiver when needed and set its GroupName
//   callback NAME    call NAME from inside every OnReceiveCall
//   call NAME        CallGroup(NAME)
//   send K C V       SendData of the 12-byte record {K, C, V}
//   drop             destroy the receiver
//   quit
// Events: "call", "data <hex>", "reply", "destroyed"; every command ends with "ok".
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "nexolink/nexolink.h"

namespace {

void Emit(const std::string& line) {
    std::string s = line + "\n";
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(1, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::unique_ptr<nexolink::INexolinkControl> Create(const char* classId) {
    nexolink::IClassFactory* factory = nullptr;
    nexolink::INexolinkControl* control = nullptr;
    if (DllGetClassObject(classId, &factory) != 0 || factory->CreateInstance(&control) != 0) return nullptr;
    return std::unique_ptr<nexolink::INexolinkControl>(control);
}

struct Host : nexolink::IIPCReceiverEvents, nexolink::IIPCSenderEvents {
    std::unique_ptr<nexolink::INexolinkControl> sender;
    std::unique_ptr<nexolink::INexolinkControl> receiver;
    std::string callback;

    void OnReceiveCall() override {
        Emit("call");
        if (!callback.empty()) sender->AsSender()->CallGroup(callback);
    }
    void OnReceiveData(const void* pData, int16_t DataSize) override {
        std::string hex;
        char buf[3];
        for (int i = 0; i < DataSize; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", static_cast<const uint8_t*>(pData)[i]);
            hex += buf;
        }
        Emit("data " + hex);
    }
    void onReceiverReply() override { Emit("reply"); }
    void OnReceiverDestroyed() override { Emit("destroyed"); }

    void Run(const std::string& line) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd;
        std::getline(in >> std::ws, arg);
        if (cmd == "join") {
            if (!receiver) {
                receiver = Create(nexolink::kReceiverClassId);
                receiver->AsReceiver()->Advise(this);
            }
            receiver->AsReceiver()->SetGroupName(arg);
        } else if (cmd == "callback") {
            callback = arg;
        } else if (cmd == "call") {
            sender->AsSender()->CallGroup(arg);
        } else if (cmd == "send") {
            int32_t rec[3] = {0, 0, 0};
            std::istringstream(arg) >> rec[0] >> rec[1] >> rec[2];
            sender->AsSender()->SendData(rec, static_cast<int16_t>(sizeof rec));
        } else if (cmd == "drop") {
            receiver.reset();
        }
        Emit("ok");
    }
};

}  // namespace

int main() {
    Host host;
    host.sender = Create(nexolink::kSenderClassId);
    if (!host.sender) return 2;
    host.sender->AsSender()->Advise(&host);
    const int service = host.sender->ServiceHandle();
    std::string buffer;
    Emit("ready");
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {service, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) host.sender->ServeMessages();
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) return 0;
            buffer.append(buf, static_cast<size_t>(n));
            size_t nl;
            while ((nl = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (line == "quit") return 0;
                host.Run(line);
            }
        }
    }
}
