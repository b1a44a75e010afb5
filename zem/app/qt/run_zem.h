// The zem program: the Qt application, the program objects, the start-up of
// the application object with the splash window and the main frame, the
// message loop, and the orderly end. SIGTERM and SIGINT close the main
// window as its close box does.
#pragma once

#include <functional>

namespace zem {

// The whole program; its exit code.
int RunZem(int argc, char** argv);

// Runs once the application object and the dialog host exist, just before
// the start-up (a program run in process by a test); empty: none.
void SetRunZemStartHook(std::function<void()> hook);

}  // namespace zem
