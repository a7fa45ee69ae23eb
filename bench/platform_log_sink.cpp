// How much recording costs a caller, and how fast the drain writes lines to a file.
//
// Each figure is printed next to the machine's own limit measured in the same run:
//   - record: against pushing the same entry onto a bare mutex-guarded deque (the least any
//     thread-safe queue can cost);
//   - drain: against writing the same formatted lines to a file with one write(2) per line.
#include "platform/logging/LogLineFormatter.h"
#include "platform/logging/SystemLogSink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <map>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::filesystem::path benchFolder() {
    static const auto folder = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid()));
    return folder;
}

ov::SystemLogSink& sharedSink() {
    static ov::SystemLogSink sink = [] {
        ov::SystemLogSink::Options options;
        options.unifiedLog = nullptr;
        return ov::SystemLogSink(benchFolder(), ov::Role::display, "bench", ov::SystemLogSink::defaultCapacity,
                                 options);
    }();
    return sink;
}

void BM_Record(benchmark::State& state) {
    auto& sink = sharedSink();
    for (auto _ : state) {
        sink.info(ov::LogCategory::pipeline, "frame 1234 shown 16.6 ms after its arrival");
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        sink.flush();
    }
}
BENCHMARK(BM_Record)->Threads(1)->Threads(8)->UseRealTime();

std::mutex baselineLock;
std::deque<ov::LogEntry> baselineQueue;

void BM_RecordBaselineMutexDeque(benchmark::State& state) {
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
BENCHMARK(BM_RecordBaselineMutexDeque)->Threads(1)->Threads(8)->UseRealTime();

void BM_DrainToFile(benchmark::State& state) {
    constexpr int kLines = 20'000;
    for (auto _ : state) {
        ov::SystemLogSink::Options options;
        options.unifiedLog = nullptr;
        std::filesystem::remove_all(benchFolder());
        ov::SystemLogSink sink(benchFolder(), ov::Role::display, "bench", ov::SystemLogSink::defaultCapacity, options);
        for (int i = 0; i < kLines; ++i) {
            sink.info(ov::LogCategory::pipeline, "frame shown 16.6 ms after its arrival");
        }
        sink.flush();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DrainToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrainBaselineRawWrites(benchmark::State& state) {
    constexpr int kLines = 20'000;
    const ov::LogLineFormatter formatter(ov::LogTimeZone::current());
    const std::string line =
        formatter.line({ov::LogLevel::info, ov::LogCategory::pipeline, "frame shown 16.6 ms after its arrival"},
                       std::chrono::system_clock::now());
    std::filesystem::create_directories(benchFolder());
    const auto path = benchFolder() / "raw.log";
    for (auto _ : state) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        for (int i = 0; i < kLines; ++i) {
            benchmark::DoNotOptimize(::write(descriptor, line.data(), line.size()));
        }
        ::close(descriptor);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DrainBaselineRawWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Prints each of ours as a ratio to its baseline from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) {
                rate_[run.benchmark_name()] = it->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ratio = [this](const std::string& ours, const std::string& base) {
            if (rate_.count(ours) && rate_.count(base) && rate_[ours] > 0) {
                std::printf("%-40s %.2fx the time of %s\n", ours.c_str(), rate_[base] / rate_[ours], base.c_str());
            }
        };
        std::printf("\nRatios against this machine's own limit (1.00x = as fast as the baseline):\n");
        ratio("BM_Record/real_time/threads:1", "BM_RecordBaselineMutexDeque/real_time/threads:1");
        ratio("BM_Record/real_time/threads:8", "BM_RecordBaselineMutexDeque/real_time/threads:8");
        ratio("BM_DrainToFile/real_time", "BM_DrainBaselineRawWrites/real_time");
    }

private:
    std::map<std::string, double> rate_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    return 0;
}
