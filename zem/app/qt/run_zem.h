// The zem program: the Qt application, the program objects, the start-up of
// the application object with the splash window and the main frame, the
// message loop, and the orderly end. SIGTERM and SIGINT close the main
// window as its close box does.
#pragma once

namespace zem {

// The whole program; its exit code.
int RunZem(int argc, char** argv);

}  // namespace zem
