/*
 * Owns the single application object that the tests share and drives its event loop by hand. A
 * googletest environment creates the application before the first test and destroys it after the
 * last, so App() is valid only in between.
 */
#include "tests/platform_qt/qt_test_app.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "platform/qt/application.h"
#include "tests/support/wait.h"

namespace vexo::qt::test {

namespace {

// Qt's application classes keep using argc and argv after construction, so these need static
// storage.
int g_argc = 1;
char g_arg0[] = "test_platform_qt";
char* g_argv[] = {g_arg0, nullptr};
std::unique_ptr<Application> g_app;
bool g_german = false;

// The application starts under a German locale, where the decimal point is ','.
class AppEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        g_german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        // The call above only probes whether the locale is installed. The process returns to C,
        // and the environment variables carry the German setting to the application.
        std::setlocale(LC_ALL, "C");
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        g_app = CreateApplication(g_argc, g_argv);
    }
    void TearDown() override {
        // Kept to compare addresses after the reset, not to be dereferenced.
        const IUserPrompt* ours = &g_app->Prompt();
        g_app.reset();
        EXPECT_NE(&UserPrompt(), ours) << "the prompt of a destroyed application is still installed";
    }
};

// Registered during static initialisation, before the tests run; googletest takes ownership and
// deletes it.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

Application& App() { return *g_app; }
bool GermanLocaleInstalled() { return g_german; }

::testing::AssertionResult RunEventsUntil(const std::function<bool()>& done, int maxMs) {
    // A 1 ms ticker keeps the waiting loop from blocking past the time limit.
    QTimer ticker;
    ticker.start(1);
    return vexo::test::WaitUntil(
        "the condition, Qt's events run", done,
        {.limit = std::chrono::milliseconds(maxMs), .step = [] {
             QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
         }});
}

void RunEventsFor(int ms) {
    RunEventsUntil([] { return false; }, ms);
}

}  // namespace vexo::qt::test
