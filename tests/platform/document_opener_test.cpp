// The document opener starts the desktop handler with the file as one
// argument, looked up in PATH, with no shell between, and hears of its
// failure; the UI relay brings that report to the UI thread.
#include "platform/document_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ui_dispatcher.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

TEST(DocumentOpener, TheFileReachesTheHandlerAsOneUntouchedArgument) {
    test::TempDir dir;
    // A stand-in handler that records its argument count and arguments.
    const std::string handler = dir.File("xdg-open");
    {
        std::ofstream script(handler);
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << dir.File("args") << "'\n";
    }
    ASSERT_EQ(chmod(handler.c_str(), 0755), 0);
    test::ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");

    const std::string file = dir.File("Run 1; $(touch pwned) 'A'.pdf");
    const pid_t pid = StartOpener("xdg-open", file);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(dir.File("args"));
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + file + "\n");
    struct stat st {};
    EXPECT_NE(stat(dir.File("pwned").c_str(), &st), 0);
}

TEST(DocumentOpener, AMissingHandlerIsReported) {
    test::TempDir dir;
    test::ScopedEnv path("PATH", dir.path());
    EXPECT_EQ(StartOpener("xdg-open", "/tmp/x.pdf"), -1);
    XdgDocumentOpener opener;
    EXPECT_FALSE(opener.Open("/tmp/x.pdf"));
}

// xdg-open's exit status says whether a program took the file: 3 is its
// "no method available", the failure the caller hears of; 0 is not.
TEST(DocumentOpener, AHandlerEndingWithoutOpeningTheFileIsReported) {
    for (int exitStatus : {3, 0}) {
        SCOPED_TRACE(exitStatus);
        test::TempDir dir;
        const std::string handler = dir.File("xdg-open");
        {
            std::ofstream script(handler);
            script << "#!/bin/sh\nexit " << exitStatus << "\n";
        }
        ASSERT_EQ(chmod(handler.c_str(), 0755), 0);
        test::ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
        std::mutex mutex;
        std::condition_variable cv;
        bool failed = false;
        XdgDocumentOpener opener;
        ASSERT_TRUE(opener.Open("/tmp/x.pdf", [&] {
            std::lock_guard<std::mutex> lock(mutex);
            failed = true;
            cv.notify_all();
        }));
        std::unique_lock<std::mutex> lock(mutex);
        // The failure comes within seconds; a success never does.
        cv.wait_for(lock, std::chrono::seconds(exitStatus ? 10 : 1), [&] { return failed; });
        EXPECT_EQ(failed, exitStatus != 0);
    }
}

TEST(UiRelay, CallsFromOtherThreadsRunOnTheUiThreadWhileTheRelayLives) {
    PumpedDispatcher ui;
    std::vector<int> ran;
    auto relay = std::make_unique<UiRelay>(&ui);
    const std::function<void()> first = relay->Wrap([&] { ran.push_back(1); });
    const std::function<void()> second = relay->Wrap([&] { ran.push_back(2); });
    std::thread(first).join();
    EXPECT_TRUE(ran.empty());
    ui.Pump();
    EXPECT_EQ(ran, std::vector<int>{1});
    // Posted before the relay goes, run after: nothing.
    std::thread(second).join();
    relay.reset();
    ui.Pump();
    std::thread(first).join();
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_EQ(ran, std::vector<int>{1});
}

}  // namespace
}  // namespace vexo
