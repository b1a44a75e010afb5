// The document opener starts the desktop handler with the file as one
// argument, looked up in PATH, with no shell between.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "platform/document_opener.h"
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

}  // namespace
}  // namespace vexo
