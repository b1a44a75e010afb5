/*
 * Checks that the running application keeps numeric formatting and parsing in the C locale
 * although the environment asks for German, and that it is the instance which supplies the user
 * prompt.
 */
#include "platform/qt/application.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/platform_qt/qt_test_app.h"

namespace vexo::qt {
namespace {

TEST(Application, NumbersStayInTheCLocaleUnderAGermanEnvironment) {
    // The environment must be set before the process starts; otherwise the checks below would
    // prove nothing.
    ASSERT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8");
    if (!test::GermanLocaleInstalled()) std::printf("note: de_DE.UTF-8 is not installed here\n");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 12.5);
    EXPECT_STREQ(text, "12.50");
    EXPECT_DOUBLE_EQ(std::strtod("0.25", nullptr), 0.25);
}

TEST(Application, IsTheInstanceAndInstallsItsPrompt) {
    Application* app = Application::Instance();
    ASSERT_EQ(app, &test::App());
    EXPECT_EQ(&UserPrompt(), &app->Prompt());
}

}  // namespace
}  // namespace vexo::qt
