// regdump: prints the registers of a 16C950 UART at a given I/O base.
//   REGDUMP_SIMULATE=1       use the simulated 16C950 instead of the port space
//   REGDUMP_PORT_DEVICE=...  port space device (default /dev/port)
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "regdump/regdump_console.h"
#include "regdump/uart_register_driver.h"

namespace {

struct termios g_saved_termios;
volatile sig_atomic_t g_termios_changed = 0;

void RestoreTerminalAndExit(int sig) {
    if (g_termios_changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    signal(sig, SIG_DFL);
    raise(sig);
}

// One key from the terminal without echo, as a console getch.
int ReadKeyNoEcho() {
    struct termios old {};
    if (tcgetattr(STDIN_FILENO, &old) != 0) return std::cin.get();
    struct termios raw = old;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_saved_termios = old;
    g_termios_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int key = std::cin.get();
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    g_termios_changed = 0;
    return key;
}

bool EnvIsSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vexo::regdump;

    std::unique_ptr<UartPortIo> io;
    if (EnvIsSet("REGDUMP_SIMULATE")) {
        io = std::make_unique<Simulated16C950>();
    } else {
        const char* device = std::getenv("REGDUMP_PORT_DEVICE");
        io = std::make_unique<DevPortIo>(device && *device ? device : "/dev/port");
    }
    UartRegisterDriver driver(std::move(io));

    KeyReader read_key;
    if (isatty(STDIN_FILENO)) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, RestoreTerminalAndExit);
        read_key = ReadKeyNoEcho;
    }
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunRegdump(args, std::cin, std::cout, driver, read_key);
}
