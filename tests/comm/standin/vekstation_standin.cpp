// Stand-in press program for the press program link tests, installed as
// "vekstation" in a temp program folder. Like the press program it creates
// both Nexolink controls by class id, joins "vekStationHostProcess" and calls
// "vekStationRemoteProcess" at its start. It logs to vekstation.log in its
// folder: "argv ...", "call", "reply", "destroyed", "data <hex>", "sent
// <hex>", "ready" (signals handled, group joined), "term", "end". When it receives the start record {0, 0, 0}
// it runs vekstation.script of its folder, one command a line:
//   record K C V       send the 12-byte record {K, C, V}
//   block N            send N bytes 0x5A
//   random COUNT SEED  send COUNT blocks of random size 0..64 and content
//   quit               destroy the controls and end
// A script line "ignore-term" makes it ignore SIGTERM. It ends by itself
// when its parent goes away or after a minute.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nexolink/create_control.h"
#include "platform/program_folder.h"

namespace {

int g_termPipe[2] = {-1, -1};
int g_log = -1;

void OnTerm(int) {
    char c = 't';
    [[maybe_unused]] ssize_t n = ::write(g_termPipe[1], &c, 1);
}

void Log(const std::string& line) {
    std::string s = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(g_log, s.data(), s.size());
}

std::string Hex(const void* data, int size) {
    std::string hex;
    char buf[3];
    for (int i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const uint8_t*>(data)[i]);
        hex += buf;
    }
    return hex;
}

struct Host : nexolink::IIPCReceiverEvents, nexolink::IIPCSenderEvents {
    std::unique_ptr<nexolink::INexolinkControl> receiver;
    std::unique_ptr<nexolink::INexolinkControl> sender;
    std::vector<std::string> script;
    bool startRequested = false;
    bool replied = false;
    bool quit = false;

    void OnReceiveCall() override { Log("call"); }
    void OnReceiveData(const void* pData, int16_t DataSize) override {
        Log("data " + Hex(pData, DataSize));
        static const uint8_t start[12] = {};
        if (DataSize == 12 && std::memcmp(pData, start, 12) == 0) startRequested = true;
    }
    void onReceiverReply() override {
        replied = true;
        Log("reply");
    }
    void OnReceiverDestroyed() override { Log("destroyed"); }

    void Send(const std::vector<uint8_t>& block) {
        Log("sent " + Hex(block.data(), static_cast<int>(block.size())));
        sender->AsSender()->SendData(block.data(), static_cast<int16_t>(block.size()));
    }

    // Runs the script after the handler of the start record returned.
    void RunScript() {
        for (const std::string& line : script) {
            std::istringstream in(line);
            std::string cmd;
            in >> cmd;
            if (cmd == "record") {
                int32_t rec[3] = {0, 0, 0};
                in >> rec[0] >> rec[1] >> rec[2];
                std::vector<uint8_t> block(12);
                std::memcpy(block.data(), rec, 12);
                Send(block);
            } else if (cmd == "block") {
                size_t n = 0;
                in >> n;
                Send(std::vector<uint8_t>(n, 0x5A));
            } else if (cmd == "random") {
                int count = 0;
                unsigned seed = 0;
                in >> count >> seed;
                std::mt19937 gen(seed);
                for (int i = 0; i < count; ++i) {
                    std::vector<uint8_t> block(gen() % 65);
                    for (auto& b : block) b = static_cast<uint8_t>(gen());
                    // Now and then a start of a real record, so that the
                    // 12-byte blocks include records the exchange stores.
                    if (block.size() == 12 && gen() % 2) {
                        int32_t rec[3] = {1, 0, static_cast<int32_t>(gen() % 100000)};
                        std::memcpy(block.data(), rec, 12);
                    }
                    Send(block);
                }
            } else if (cmd == "quit") {
                quit = true;
                return;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = vexo::ProgramFolder();
    g_log = ::open((folder + "/vekstation.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::string args = "argv";
    for (int i = 0; i < argc; ++i) args += std::string(" ") + argv[i];
    Log(args);
    // Descriptors beyond 0 to 2 that came from the parent.
    for (int fd = 3; fd < 64; ++fd)
        if (fd != g_log && ::fcntl(fd, F_GETFD) >= 0) Log("inherited " + std::to_string(fd));

    Host host;
    bool ignoreTerm = false;
    {
        std::ifstream in(folder + "/vekstation.script");
        for (std::string line; std::getline(in, line);) {
            if (line == "ignore-term")
                ignoreTerm = true;
            else if (!line.empty())
                host.script.push_back(line);
        }
    }
    if (::pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
    if (ignoreTerm)
        ::signal(SIGTERM, SIG_IGN);
    else
        ::signal(SIGTERM, OnTerm);

    host.receiver = nexolink::CreateControl(nexolink::kReceiverClassId);
    host.sender = nexolink::CreateControl(nexolink::kSenderClassId);
    if (!host.receiver || !host.sender || !host.receiver->AsReceiver() || !host.sender->AsSender()) {
        Log("no controls");
        return 3;
    }
    host.receiver->AsReceiver()->Advise(&host);
    host.sender->AsSender()->Advise(&host);
    host.receiver->AsReceiver()->SetGroupName("vekStationHostProcess");
    Log("ready");

    const pid_t parent = ::getppid();
    const auto started = std::chrono::steady_clock::now();
    auto lastCall = started - std::chrono::seconds(1);
    int calls = 0;
    const int service = host.sender->ServiceHandle();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (::getppid() != parent || now - started > std::chrono::minutes(1)) return 4;
        // The call of the start, repeated until the host answered (it may
        // join its group a moment after starting us).
        if (!host.replied && calls < 20 && now - lastCall >= std::chrono::milliseconds(250)) {
            host.sender->AsSender()->CallGroup("vekStationRemoteProcess");
            ++calls;
            lastCall = now;
        }
        pollfd fds[2] = {{service, POLLIN, 0}, {g_termPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 50) < 0) continue;
        if (fds[0].revents & POLLIN) host.sender->ServeMessages();
        if (fds[1].revents & POLLIN) {
            Log("term");
            break;
        }
        if (host.startRequested) {
            host.startRequested = false;
            host.RunScript();
        }
        if (host.quit) break;
    }
    host.receiver.reset();
    host.sender.reset();
    Log("end");
    return 0;
}
