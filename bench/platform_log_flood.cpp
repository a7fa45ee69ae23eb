// How fast the log grows while one computer floods the display with refused requests: 10,000 a
// second, the line the files service writes for each, recorded as the service records them (one
// kind, one computer). Against the machine's own limit measured in the same run: the same flood
// recorded as ordinary entries, which the sink writes in full, so the ratio is the share of the
// flood's bytes that still reach the file. The count line of the left-out refusals is written when
// the sink ends, and counted in the growth.
#include "core/logging/LogRepeatKey.h"
#include "platform/logging/SystemLogSink.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kPerSecond = 10'000;
constexpr int kSeconds = 5;

const ov::LogEntry kRefusal{ov::LogLevel::info, ov::LogCategory::displaySession,
                            "A files read of \"Library/not there/at all.txt\" was refused: notFound"};

/// Records the flood, paced at `kPerSecond`, into a fresh sink in `folder`; the log file's growth.
std::uintmax_t flood(const std::filesystem::path& folder, bool limited) {
    std::filesystem::remove_all(folder);
    {
        ov::SystemLogSink::Options options;
        options.journal = nullptr;
        options.terminal = nullptr;
        ov::SystemLogSink sink(folder, ov::Role::display, "bench", ov::SystemLogSink::defaultCapacity, options);
        sink.info(ov::LogCategory::app, "the history from before the flood");
        sink.flush();
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerSecond * kSeconds; ++i) {
            if (limited) {
                sink.recordRepeatable(kRefusal, ov::LogRepeatKey{"files refusal", "computer A"});
            } else {
                sink.record(kRefusal);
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

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-bench-flood-" + std::to_string(::getpid()));
    const auto limited = flood(folder / "limited", true);
    const auto whole = flood(folder / "whole", false);
    const double limitedRate = static_cast<double>(limited) / kSeconds;
    const double wholeRate = static_cast<double>(whole) / kSeconds;
    fmt::print("A flood of {} refused requests a second for {} s from one computer:\n", kPerSecond, kSeconds);
    fmt::print("  log growth, repeats limited:      {:>12.0f} bytes a second\n", limitedRate);
    fmt::print("  log growth, every line written:   {:>12.0f} bytes a second (this machine's limit)\n", wholeRate);
    fmt::print("Ratio against this machine's own limit: {:.5f} x\n", wholeRate > 0 ? limitedRate / wholeRate : 0.0);
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
