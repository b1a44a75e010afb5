#include "platform/qt/application.h"

#include <clocale>

namespace vexo::qt {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // QCoreApplication takes the whole locale from the environment; numbers stay "C".
    std::setlocale(LC_NUMERIC, "C");
    SetUserPrompt(&prompt_);
}

Application::~Application() {
    if (&UserPrompt() == &prompt_) SetUserPrompt(nullptr);
}

Application* Application::Instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

std::unique_ptr<Application> CreateApplication(int& argc, char** argv) {
    return std::make_unique<Application>(argc, argv);
}

}  // namespace vexo::qt
