// What the program sets up for signals before its first thread: a write into a connection whose
// reader has gone fails where it is made instead of ending the program (the X server ending under
// the program is such a reader), while the programs it starts still end on a broken pipe as any
// program does. Each case runs in a child process of its own (a death test): the dispositions are
// the whole process's.

#include "app/QuitSignals.h"
#include "platform/commands/ProcessRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ov::app {
namespace {

[[noreturn]] void writeIntoAPipeWithoutReader() {
    QuitSignals::blockEverywhere();
    int ends[2];
    if (::pipe(ends) != 0) {
        std::_Exit(2);
    }
    ::close(ends[0]);
    const char byte = 'x';
    const auto written = ::write(ends[1], &byte, 1);
    std::fprintf(stderr, "write gave %zd, %s\n", written, errno == EPIPE ? "EPIPE" : "another error");
    std::_Exit(written < 0 && errno == EPIPE ? 0 : 1);
}

TEST(QuitSignalsDeathTest, AWriteWithoutReaderFailsWithEPIPEInsteadOfEndingTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writeIntoAPipeWithoutReader(), ::testing::ExitedWithCode(0), "write gave -1, EPIPE");
}

[[noreturn]] void startAProgramThatWritesIntoAPipeWithoutReader() {
    QuitSignals::blockEverywhere();
    CommandInvocation invocation;
    invocation.executable = "/bin/sh";
    // `yes` writes until its reader (`true`, ended at once) is gone; 141 is 128 + SIGPIPE.
    invocation.arguments = {"-c", "(/usr/bin/yes; echo \"yes ended $?\" >&2) | true"};
    const auto output = ProcessRun::execute(invocation);
    std::fputs(output.standardError.c_str(), stderr);
    std::_Exit(output.standardError.find("yes ended 141") != std::string::npos ? 0 : 1);
}

TEST(QuitSignalsDeathTest, AProgramItStartsStillEndsOnABrokenPipe) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startAProgramThatWritesIntoAPipeWithoutReader(), ::testing::ExitedWithCode(0), "yes ended 141");
}

} // namespace
} // namespace ov::app
