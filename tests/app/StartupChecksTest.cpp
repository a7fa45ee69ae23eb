#include "app/StartupChecks.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::app::startup_checks_test {
namespace {

LaunchArguments readWords(std::vector<const char*> words) {
    words.insert(words.begin(), "orvane");
    return readLaunchArguments(static_cast<int>(words.size()), words.data());
}

TEST(LaunchArgumentsTest, EachWordAsksWhatItNamesAndAnyOtherOptionIsUnknown) {
    using Request = LaunchArguments::Request;
    struct Case {
        std::vector<const char*> words;
        Request request;
    };
    const Case cases[] = {
        {{}, Request::run},
        // The Display account's autostart entry starts the program with its agent's argument.
        {{"--display-account-agent"}, Request::run},
        {{"--display-account-agent", "--settings"}, Request::showSettings},
        {{"--settings"}, Request::showSettings},
        {{"--quit"}, Request::quitRunningCopy},
        {{"--version"}, Request::version},
        {{"-h"}, Request::help},
        {{"--display-account"}, Request::unknownOption},
        {{"--frobnicate"}, Request::unknownOption},
    };
    for (const auto& c : cases) {
        const auto arguments = readWords(c.words);
        EXPECT_EQ(arguments.request, c.request) << (c.words.empty() ? "(none)" : c.words.front());
    }
    EXPECT_EQ(readWords({"--frobnicate"}).unknown, "--frobnicate");
}

} // namespace
} // namespace ov::app::startup_checks_test
