// How fast the log grows while one computer floods the display with messages it refuses, ignores,
// drops or declines: 10,000 a second, the line the display writes for each, recorded as the
// display records them, through the computer's own log (keyed by the computer and the line's
// kind). One row per kind of message of the end-to-end table whose line the display writes each
// time, with the numbers and identifiers in the lines changing as they do. Against the machine's
// own limit measured in the same run: the same flood recorded as ordinary entries, which the sink
// writes in full, so each ratio is the share of the flood's bytes that still reach the file. The
// count lines of the left-out lines are written when the sink ends, and counted in the growth.
//
// Then the repeat limiter's own cost of a line while it holds 1, 100 or 8192 keys (the crowd's
// worst), with windows ending and opening all the time as they do under a crowd: rows
// "repeatLimiterLine/<keys>", against the least any keyed limit pays, one hash lookup of the
// line's key in a table of as many keys ("keyLookupFloor/<keys>").
#include "core/logging/ComputerLog.h"
#include "core/logging/LogRepeatKey.h"
#include "core/logging/RepeatedLogLimiter.h"
#include "platform/logging/SystemLogSink.h"
#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kPerSecond = 10'000;
constexpr int kSeconds = 2;

constexpr const char* kComputer = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
constexpr const char* kConnection = "0016D3CC-2FA1-11D2-883F-1B4E28BA0A27";

/// One kind of flood: the line the display writes for the `index`th message, and the kind its
/// writer names (none: the computer's log finds the kind in the line's words).
struct Row {
    const char* name;
    std::string (*line)(int index);
    const char* kind = nullptr;
};

const Row kRows[] = {
    {"files read refused", [](int) { return std::string("A files read of \"Library/not there/at all.txt\" was refused: notFound"); },
     "files refusal"},
    {"lock state repeated",
     [](int) { return fmt::format("Computer {} says its screen is locked on {}", kComputer, kConnection); }},
    {"locked and unlocked in turn",
     [](int i) {
         return fmt::format("Computer {} says its screen is {} on {}", kComputer,
                            i % 2 == 0 ? "locked" : "unlocked, or locked with its picture continuing", kConnection);
     }},
    {"speed test started and cancelled",
     [](int i) { return fmt::format("speed test {} on {}: {}", i / 2 + 1, kConnection, i % 2 == 0 ? "started" : "cancelled"); }},
    {"stream refused", [](int i) { return fmt::format("stream {} refused on {}: hevc is not offered", i + 1, kConnection); }},
    {"new generation each time", [](int i) { return fmt::format("stream {} on {} configured: raw 640x360", i + 1, kConnection); }},
    {"desktop control on a plain connection",
     [](int) { return fmt::format("desktop control of {} refused: its connection is not sealed", kComputer); }},
    {"keyboard-and-mouse states in turn",
     [](int i) {
         return std::string(i % 2 == 0 ? "keyboard and mouse: inactive \u2192 forwarding: a ready Computer in the key stage window"
                                       : "keyboard and mouse: forwarding \u2192 inactive: the Computer turned it off");
     }},
    {"wake notices", [](int) { return fmt::format("the wake notice of Computer {}: lighting the panel", kComputer); }},
    // A computer's connections, one after another, before any of them names its computer.
    {"connections from one address",
     [](int i) { return fmt::format("connection {}-{} accepted over ethernet on eth0 (wired)", kConnection, i); }},
    {"files connections ended unproven",
     [](int) { return std::string("Declined a files connection: the computer ended it before proving its key"); }},
};

/// Records the flood of `row`, paced at `kPerSecond`, into a fresh sink in `folder`; the log file's growth.
std::uintmax_t flood(const std::filesystem::path& folder, const Row& row, bool limited) {
    std::filesystem::remove_all(folder);
    {
        ov::SystemLogSink::Options options;
        options.journal = nullptr;
        options.terminal = nullptr;
        auto sink = std::make_shared<ov::SystemLogSink>(folder, ov::Role::display, "bench",
                                                        ov::SystemLogSink::defaultCapacity, options);
        ov::ComputerLog computer(sink, std::string("Computer ") + kComputer);
        sink->info(ov::LogCategory::app, "the history from before the flood");
        sink->flush();
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerSecond * kSeconds; ++i) {
            ov::LogEntry entry{ov::LogLevel::info, ov::LogCategory::displaySession, row.line(i)};
            if (!limited) {
                sink->record(std::move(entry));
            } else if (row.kind) {
                computer.recordRepeatable(std::move(entry), ov::LogRepeatKey{row.kind, {}});
            } else {
                computer.record(std::move(entry));
            }
            if (i % 100 == 99) {
                std::this_thread::sleep_until(started + std::chrono::microseconds(1'000'000LL * (i + 1) / kPerSecond));
            }
        }
    } // the sink ends: everything is written, the count line too
    std::uintmax_t size = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.is_regular_file()) {
            size += file.file_size();
        }
    }
    return size;
}

/// `count` keys as a crowd of computers gives them: a kind and the computer it came from.
std::vector<ov::LogRepeatKey> crowdKeys(std::int64_t count) {
    std::vector<ov::LogRepeatKey> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        keys.push_back({fmt::format("the wake notice of Computer \u2026: kind {}", i % 32),
                        fmt::format("Computer {:08X}-2FA1-11D2-883F-0016D3CCA427", i / 32)});
    }
    return keys;
}

/// A line through the limiter as the log's sink drives it: the windows that passed are taken
/// first, then the line is admitted or counted. The clock moves so that each key's window has
/// just passed when its turn comes again: a window ends and another opens at every line, the
/// case where a limiter that looks over all its keys to end one pays for every key it holds.
void repeatLimiterLine(benchmark::State& state) {
    const auto keys = crowdKeys(state.range(0));
    ov::RepeatedLogLimiter::Settings settings;
    settings.capacity = 8192;
    ov::RepeatedLogLimiter limiter(settings);
    const ov::LogEntry entry{ov::LogLevel::info, ov::LogCategory::displaySession, "lighting the panel"};
    const std::int64_t step = settings.window.nanoseconds() / static_cast<std::int64_t>(keys.size()) + 1;
    std::int64_t elapsed = 0;
    std::size_t next = 0;
    std::int64_t admitted = 0;
    for (auto _ : state) {
        const auto now = ov::MonotonicInstant(static_cast<std::uint64_t>(elapsed));
        if (limiter.nextEnd() && !(now < *limiter.nextEnd())) {
            benchmark::DoNotOptimize(limiter.ended(now));
        }
        admitted += limiter.admits(keys[next], entry, now) ? 1 : 0;
        next = next + 1 == keys.size() ? 0 : next + 1;
        elapsed += step;
    }
    benchmark::DoNotOptimize(admitted);
}
BENCHMARK(repeatLimiterLine)->Arg(1)->Arg(100)->Arg(8192);

/// The floor: the one hash lookup of the line's key that any limit kept per key pays.
void keyLookupFloor(benchmark::State& state) {
    const auto keys = crowdKeys(state.range(0));
    std::unordered_map<ov::LogRepeatKey, std::int64_t> table;
    for (const auto& key : keys) {
        table.emplace(key, 0);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        auto found = table.find(keys[next]);
        ++found->second;
        benchmark::DoNotOptimize(found);
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
}
BENCHMARK(keyLookupFloor)->Arg(1)->Arg(100)->Arg(8192);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-bench-flood-" + std::to_string(::getpid()));
    fmt::print("Floods of {} messages a second for {} s from one computer, log growth in bytes a second:\n", kPerSecond,
               kSeconds);
    fmt::print("  {:<40} {:>12} {:>14} {:>10}\n", "kind", "limited", "every line", "ratio");
    for (const auto& row : kRows) {
        const auto limited = flood(folder / "limited", row, true);
        const auto whole = flood(folder / "whole", row, false);
        const double limitedRate = static_cast<double>(limited) / kSeconds;
        const double wholeRate = static_cast<double>(whole) / kSeconds;
        fmt::print("  {:<40} {:>12.0f} {:>14.0f} {:>9.5f}x\n", row.name, limitedRate, wholeRate,
                   wholeRate > 0 ? limitedRate / wholeRate : 0.0);
    }
    fmt::print("(every line: this machine's limit, the same flood written in full; ratio: limited against it)\n");
    std::filesystem::remove_all(folder);

    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* keys : {"1", "100", "8192"}) {
        reporter.printRatio(fmt::format("repeatLimiterLine/{}", keys), fmt::format("keyLookupFloor/{}", keys));
    }
    benchmark::Shutdown();
    return 0;
}
