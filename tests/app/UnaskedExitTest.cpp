// A library's `exit` on the thread that holds the hook becomes the program's quit, before any
// static object goes; elsewhere, or without the hook, `exit` is what it always was. Each case runs
// in a child process of its own (a death test), since each ends its process.

#include "app/UnaskedExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ov::app {
namespace {

/// Says on standard error when it goes, as every static object made after the hook would.
struct LateStatic {
    ~LateStatic() { std::fputs("a static object went\n", stderr); }
};

void useLateStatic() {
    static LateStatic made;
    (void)made;
}

[[noreturn]] void exitFromTheHookThread() {
    UnaskedExit hook([] { std::fputs("quit in order\n", stderr); });
    useLateStatic();
    std::exit(3);
}

[[noreturn]] void exitFromAnotherThread() {
    UnaskedExit hook([] { std::fputs("quit in order\n", stderr); });
    std::thread([] { std::exit(3); }).join();
    std::abort();
}

[[noreturn]] void exitAfterTheHookWent() {
    { UnaskedExit hook([] { std::fputs("quit in order\n", stderr); }); }
    useLateStatic();
    std::exit(3);
}

class UnaskedExitTest : public ::testing::Test {
protected:
    UnaskedExitTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(UnaskedExitTest, anExitOnTheHooksThreadQuitsInOrderBeforeAnyStaticObjectGoesAndEndsWithSuccess) {
    // Only the quit's words: the static object made after the hook is never destroyed.
    EXPECT_EXIT(exitFromTheHookThread(), ::testing::ExitedWithCode(0), "^quit in order\n$");
}

TEST_F(UnaskedExitTest, anExitElsewhereOrAfterTheHookIsTheLibrarysOwn) {
    EXPECT_EXIT(exitFromAnotherThread(), ::testing::ExitedWithCode(3), "^$");
    EXPECT_EXIT(exitAfterTheHookWent(), ::testing::ExitedWithCode(3), "^a static object went\n$");
}

} // namespace
} // namespace ov::app
