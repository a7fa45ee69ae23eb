// How much recording costs a caller, and how much the drain costs per line it writes to a file.
//
// Each figure is printed as a ratio (CPU time) to the machine's own limit measured in the same run:
//   - record: against pushing the same entry onto a bare mutex-guarded deque (the least any
//     thread-safe queue can cost). Every thread flushes, untimed, after each run of recordings
//     far shorter than the queue, so what is timed is an entry being queued, never one dropped;
//   - drain: a batch of lines formatted into one buffer and appended by the file writer (lock,
//     check of the file, rotation at 8 MiB, one write), against one write(2) of the same bytes per
//     batch to a file opened for appending.
#include "platform/logging/LogFileWriter.h"
#include "platform/logging/LogLineFormatter.h"
#include "platform/logging/SystemLogSink.h"

#include "support/CallMeasure.h"
#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kCapacity = ov::SystemLogSink::defaultCapacity.bytes();
constexpr int kRecordsBetweenFlushes = 1'000; // times 8 threads: far below the queue limit

std::filesystem::path benchFolder() {
    static const auto folder = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid()));
    return folder;
}

ov::SystemLogSink& sharedSink() {
    static ov::SystemLogSink sink = [] {
        ov::SystemLogSink::Options options;
        options.journal = nullptr;
        return ov::SystemLogSink(benchFolder(), ov::Role::display, "bench", ov::SystemLogSink::defaultCapacity,
                                 options);
    }();
    return sink;
}

void BM_Record(benchmark::State& state) {
    auto& sink = sharedSink();
    int sinceFlush = 0;
    for (auto _ : state) {
        sink.info(ov::LogCategory::pipeline, "frame 1234 shown 16.6 ms after its arrival");
        if (++sinceFlush == kRecordsBetweenFlushes) {
            state.PauseTiming();
            sink.flush();
            sinceFlush = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    sink.flush();
}
BENCHMARK(BM_Record)->Threads(1)->Threads(8);

std::mutex baselineLock;
std::deque<ov::LogEntry> baselineQueue;

void BM_RecordBaseline(benchmark::State& state) {
    for (auto _ : state) {
        ov::LogEntry entry{ov::LogLevel::info, ov::LogCategory::pipeline, "frame 1234 shown 16.6 ms after its arrival"};
        std::lock_guard lock(baselineLock);
        baselineQueue.push_back(std::move(entry));
        if (baselineQueue.size() > 50'000) {
            baselineQueue.pop_front();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordBaseline)->Threads(1)->Threads(8);

const ov::LogEntry kDrainEntry{ov::LogLevel::info, ov::LogCategory::pipeline, "frame shown 16.6 ms after its arrival"};

/// What the drain does with one batch of `lines` entries.
void BM_Drain(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::filesystem::remove_all(benchFolder() / "drain");
    const ov::LogLineFormatter formatter(ov::LogTimeZone::current());
    ov::LogFileWriter writer(ov::LogFileLayout{benchFolder() / "drain", "Display"}, kCapacity,
                             [](const std::string& failure) { fmt::print(stderr, "{}\n", failure); });
    std::string text;
    std::vector<std::size_t> ends;
    const auto date = std::chrono::system_clock::now();
    const auto drainOneBatch = [&] {
        text.clear();
        ends.clear();
        for (std::size_t i = 0; i < lines; ++i) {
            formatter.appendLine(text, kDrainEntry, date);
            ends.push_back(text.size());
        }
        writer.append(text, ends);
    };
    drainOneBatch(); // the buffers reach their size
    const auto before = ov::bench::allocations();
    for (auto _ : state) {
        drainOneBatch();
    }
    state.counters["allocs_per_line"] =
        static_cast<double>(ov::bench::allocations() - before) / static_cast<double>(state.iterations() * lines);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_Drain)->Arg(1)->Arg(16)->Arg(256);

/// One write(2) of the same bytes per batch.
void BM_DrainBaseline(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const ov::LogLineFormatter formatter(ov::LogTimeZone::current());
    const auto date = std::chrono::system_clock::now();
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        formatter.appendLine(text, kDrainEntry, date);
    }
    std::filesystem::create_directories(benchFolder());
    const auto path = benchFolder() / "raw.log";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    std::int64_t size = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(descriptor, text.data(), text.size()));
        size += static_cast<std::int64_t>(text.size());
        if (size > kCapacity) { // the same file size as the writer keeps
            state.PauseTiming();
            benchmark::DoNotOptimize(::ftruncate(descriptor, 0));
            size = 0;
            state.ResumeTiming();
        }
    }
    ::close(descriptor);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_DrainBaseline)->Arg(1)->Arg(16)->Arg(256);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fmt::print("\nRatios against this machine's own limit (CPU time; 1.00 x = as cheap as the baseline):\n");
    reporter.printRatio("BM_Record/threads:1", "BM_RecordBaseline/threads:1");
    reporter.printRatio("BM_Record/threads:8", "BM_RecordBaseline/threads:8");
    for (const char* lines : {"1", "16", "256"}) {
        reporter.printRatio(std::string("BM_Drain/") + lines, std::string("BM_DrainBaseline/") + lines);
    }
    std::filesystem::remove_all(benchFolder());
    return 0;
}
