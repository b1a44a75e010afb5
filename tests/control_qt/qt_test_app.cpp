// The one application object of the widget tests.
#include <gtest/gtest.h>

#include <memory>

#include "platform/qt/application.h"

namespace {

// Qt keeps a reference to argc and uses argv for as long as the application lives, so these are
// globals and not locals of SetUp.
int g_argc = 1;
char g_arg0[] = "test_control_qt";
char* g_argv[] = {g_arg0, nullptr};

class AppEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { app_ = vexo::qt::CreateApplication(g_argc, g_argv); }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<vexo::qt::Application> app_;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership and
// deletes the environment.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
