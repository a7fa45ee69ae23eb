/*
 * Exercises the logging helpers through a sink that keeps its entries in memory. One test drives
 * the level helpers from a single thread and compares the whole record in order; the other lets
 * several threads write to one shared sink and then counts what arrived.
 */
#include "core/logging/LogSink.h"
#include "core/logging/testing/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace ov::log_sink_test {
namespace {

TEST(LogSinkTest, EachHelperRecordsOneEntryAtItsLevel) {
    RecordingLogSink sink;
    LogSink& log = sink;
    log.trace(LogCategory::cursor, "t");
    log.debug(LogCategory::pipeline, "d");
    log.info(LogCategory::transport, "i");
    log.warning(LogCategory::storage, "w");
    log.error(LogCategory::diagnostics, "first line\nsecond line");

    const std::vector<LogEntry> expected{
        {LogLevel::trace, LogCategory::cursor, "t"},
        {LogLevel::debug, LogCategory::pipeline, "d"},
        {LogLevel::info, LogCategory::transport, "i"},
        {LogLevel::warning, LogCategory::storage, "w"},
        {LogLevel::error, LogCategory::diagnostics, "first line\nsecond line"},
    };
    EXPECT_EQ(sink.entries(), expected);
    EXPECT_EQ(sink.messages(LogCategory::storage), std::vector<std::string>{"w"});
    // This text sits after the newline in the error message, so matching part of a message is
    // enough.
    EXPECT_TRUE(sink.contains("second line"));
    sink.clear();
    EXPECT_TRUE(sink.entries().empty());
}

TEST(RecordingLogSinkTest, KeepsEveryEntryRecordedFromSeveralThreads) {
    RecordingLogSink sink;
    constexpr int threads = 4;
    constexpr int perThread = 500;
    {
        // Each jthread joins in its destructor, so leaving this scope guarantees the writers are
        // done before the entries are read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&sink, t] {
                for (int i = 0; i < perThread; ++i) {
                    sink.info(LogCategory::app, std::to_string(t));
                }
            });
        }
    }
    const auto entries = sink.entries();
    ASSERT_EQ(entries.size(), std::size_t{threads * perThread});
    for (int t = 0; t < threads; ++t) {
        // Each writer logs its own number, so a total of 2000 made up of 499 from one thread and
        // 501 from another would still fail here.
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [t](const LogEntry& e) { return e.message == std::to_string(t); }),
                  perThread);
    }
}

} // namespace
} // namespace ov::log_sink_test
