// Press link round trips: 10,000 GET_PAR exchanges through TVek against the
// press simulator answering at once, beside a raw write-and-read of the same
// bytes on the same pseudo-terminal against the same responder. Prints the
// ratio of the mean round trips; exits non-zero above 5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_ratio.h"
#include "platform/clock.h"
#include "tests/support/press_simulator.h"
#include "vekstation/vek/Vek.h"

namespace {

// Both benchmarks run the same parameter request against a simulated press and wait for each reply
// before sending the next. One goes through vek::TVek, the other through bare write, poll and read
// on the simulator's pseudo-terminal. Each builds its own simulator with MakePress, which needs
// g_folder; RunRatioBenchmarks fills that before it starts them and afterwards turns the two times
// into the exit code.
constexpr int kExchanges = 10'000;
constexpr double kLimit = 5.0;
constexpr uint8_t kIndex = 20;

std::string g_folder;

std::unique_ptr<vexo::test::PressSimulator> MakePress() {
    // Set before the simulator is built, so that registry files go to the temp folder, from which
    // main's file list removes them; rmdir works only on an empty folder.
    setenv("VEXO_REGISTRY_DIR", g_folder.c_str(), 1);
    auto press = std::make_unique<vexo::test::PressSimulator>(3, vexo::SystemClock());
    press->Answer(vek::VEK_CMD_GET_PAR, kIndex, {{0x12, 0x34}});
    return press;
}

void BM_PressLinkGetPar(benchmark::State& state) {
    auto press = MakePress();
    // Declared before link, which is given its address, so the trace is destroyed after the link.
    vek::TTrace trace;
    vek::TVek link;
    link.DeviceTrace = &trace;
    link.SetComPort(3);
    try {
        link.open();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const vek::TDynamicByteArray data = {kIndex};
    vek::TDynamicByteArray reply;
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            // Zeroed each time, so that bytes of an earlier exchange cannot satisfy the check
            // below.
            reply.assign(2, 0);
            link.sendCmd(vek::VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply, data);
        }
        if (reply[0] != 0x12 || reply[1] != 0x34) state.SkipWithError("wrong reply");
    }
    link.close();
}

// The same command bytes written to the line and the 4-byte reply read back.
void BM_RawPtyGetPar(benchmark::State& state) {
    auto press = MakePress();
    const int fd = open(press->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const uint8_t command[] = {0x33, 0x38, kIndex};
    uint8_t reply[4] = {};
    for (auto _ : state) {
        for (int i = 0; i < kExchanges; ++i) {
            if (write(fd, command, sizeof command) != static_cast<ssize_t>(sizeof command)) {
                state.SkipWithError("write failed");
                break;
            }
            size_t got = 0;
            // The reply may come in pieces: after a first read of 1 byte the next asks for 3 at
            // reply + 1. A poll without data for 1000 ms leaves got short, which is reported
            // below.
            while (got < sizeof reply) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0) break;
                const ssize_t n = read(fd, reply + got, sizeof reply - got);
                if (n > 0) got += static_cast<size_t>(n);
            }
            if (got != sizeof reply) {
                state.SkipWithError("no reply");
                break;
            }
        }
    }
    close(fd);
}

// Both sides run 3 iterations of 10,000 exchanges, so the ratio of the iteration times is also
// that of the mean round trips.
BENCHMARK(BM_PressLinkGetPar)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawPtyGetPar)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const zem::bench::RatioRun run{"/tmp/bench_press_link-XXXXXX",
                                   {"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.lock",
                                    "HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.lock"},
                                   "BM_PressLinkGetPar",
                                   "BM_RawPtyGetPar",
                                   "press link / raw pty",
                                   kLimit};
    return zem::bench::RunRatioBenchmarks(argc, argv, run, &g_folder);
}
