// The one Qt application object of a widget test program, made before its
// first test and destroyed after its last.
#include <gtest/gtest.h>

#include <memory>

#include "platform/qt/application.h"

namespace {

int g_argc = 1;
char g_arg0[] = "widget_test";
char* g_argv[] = {g_arg0, nullptr};

class AppEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { app_ = vexo::qt::CreateApplication(g_argc, g_argv); }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<vexo::qt::Application> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
