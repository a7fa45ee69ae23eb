/*
 * Checks that a SystemLogSink takes its verbosity from a settings store and writes a "Log level: "
 * line when the level really changes. Each test points a sink in a temporary folder at a
 * FakeSettingsStore, edits the store, and polls with becomes() before the next step that depends
 * on the result. At the end levelLines() reads the log files back, so the exact sequence shows
 * changes that were missed, repeated or wrongly followed.
 */
#include "platform/logging/SystemLogSink.h"

#include "platform/TemporaryFolder.h"
#include "ports/support/Await.h"
#include "ports/testing/FakeSettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace ov::system_log_sink_verbosity_test {
namespace {

using testing::awaitResult;

// Neither optional part is set, which makes this the global address. The first test fills the
// second part with an installation to get an address the sink must ignore.
const SettingAddress verbosityAddress{SettingKey("advanced.logVerbosity"), std::nullopt, std::nullopt};

// The follower runs on its own thread: wait (bounded) until it has caught up.
bool becomes(const SystemLogSink& sink, LogVerbosity expected) {
    // 5000 tries with a 1 ms sleep give the follower at least five seconds. Polling can miss a
    // level that passes quickly, so wait only for one that stays until the next write.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (sink.verbosity() == expected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> levelLines(SystemLogSink& sink) {
    std::vector<std::string> found;
    for (const auto& file : sink.flushedLogFiles()) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            // Cutting at the marker drops whatever precedes it on the line, but text after the
            // level would stay and break the exact comparison.
            if (const auto at = line.find("Log level: "); at != std::string::npos) {
                found.push_back(line.substr(at));
            }
        }
    }
    return found;
}

TEST(SystemLogSinkVerbosity, FollowsTheGlobalSettingAndLogsEachChangeOnce) {
    testing::TemporaryFolder temporary;
    SystemLogSink::Options options;
    options.journal = [](int, LogCategory, std::string_view, std::string_view) {};
    SystemLogSink sink(temporary.path(), Role::display, "app.orvane", SystemLogSink::defaultCapacity, options);
    testing::FakeSettingsStore store;
    store.plant(verbosityAddress, StoredSettingValue::text("debug"));

    sink.followVerbosity(store);
    ASSERT_TRUE(becomes(sink, LogVerbosity::debug)) << "the stored value applies at once";

    const auto display = InstallationID::random();
    // Nothing should change here, so there is nothing to wait for. If this value were followed, an
    // extra "standard" line would show up in the final list.
    awaitResult(store.setValue(LogVerbosity::standard, SettingAddress{verbosityAddress.key, display, std::nullopt}));
    awaitResult(store.setValue(LogVerbosity::debug, verbosityAddress));  // the same value: no line
    awaitResult(store.setValue(LogVerbosity::detailed, verbosityAddress));
    ASSERT_TRUE(becomes(sink, LogVerbosity::detailed));
    awaitResult(store.setValue(std::string("loud"), verbosityAddress));  // not a verbosity: the default
    ASSERT_TRUE(becomes(sink, LogVerbosity::standard));
    // Leaves the default first, because otherwise the wait after the removal would succeed at once
    // and prove nothing.
    awaitResult(store.setValue(LogVerbosity::debug, verbosityAddress));
    ASSERT_TRUE(becomes(sink, LogVerbosity::debug));
    awaitResult(store.removeValue(verbosityAddress));
    ASSERT_TRUE(becomes(sink, LogVerbosity::standard));

    // Seven store steps give five lines: the value for one installation and the repeated "debug"
    // add none.
    const std::vector<std::string> expected{"Log level: debug", "Log level: detailed", "Log level: standard",
                                            "Log level: debug", "Log level: standard"};
    EXPECT_EQ(levelLines(sink), expected);
}

TEST(SystemLogSinkVerbosity, FollowingAnotherStoreStopsFollowingTheFirst) {
    testing::TemporaryFolder temporary;
    SystemLogSink::Options options;
    options.journal = [](int, LogCategory, std::string_view, std::string_view) {};
    SystemLogSink sink(temporary.path(), Role::display, "app.orvane", SystemLogSink::defaultCapacity, options);
    testing::FakeSettingsStore first;
    testing::FakeSettingsStore second;
    sink.followVerbosity(first);
    awaitResult(first.setValue(LogVerbosity::debug, verbosityAddress));
    ASSERT_TRUE(becomes(sink, LogVerbosity::debug));

    sink.followVerbosity(second);  // nothing stored there: the default
    ASSERT_TRUE(becomes(sink, LogVerbosity::standard));
    // Written before the second store's change, so a sink still following the first store would
    // log "detailed" between "standard" and "debug".
    awaitResult(first.setValue(LogVerbosity::detailed, verbosityAddress));
    awaitResult(second.setValue(LogVerbosity::debug, verbosityAddress));
    ASSERT_TRUE(becomes(sink, LogVerbosity::debug));
    EXPECT_EQ(levelLines(sink), (std::vector<std::string>{"Log level: debug", "Log level: standard",
                                                          "Log level: debug"}))
        << "the first store's change was not followed";
}

} // namespace
} // namespace ov::system_log_sink_verbosity_test
