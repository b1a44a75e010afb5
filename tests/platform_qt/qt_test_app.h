// The one application object of the test program and event-loop helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace vexo::qt {
class Application;
}

namespace vexo::qt::test {

Application& App();
// Whether de_DE.UTF-8 was installed when the application was created under it.
bool GermanLocaleInstalled();
// Processes events until `done` or the time is up; returns done().
::testing::AssertionResult RunEventsUntil(const std::function<bool()>& done, int maxMs = 2000);
// Processes events for a short time.
void RunEventsFor(int ms);

}  // namespace vexo::qt::test
