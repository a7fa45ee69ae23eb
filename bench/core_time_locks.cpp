// The two most called operations of the core, each against the same work done bare in the same
// run: instant-plus-span arithmetic (saturating) against a raw integer add, and a `LockedValue`
// update against a bare std::mutex and against an unguarded integer. The ratios printed at the end
// are the price of our types over the raw baseline on this machine, now.

#include "core/concurrency/LockedValue.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

void instantPlusSpan(benchmark::State& state) {
    ov::MonotonicInstant instant(1'000);
    ov::TimeSpan span(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(span);
        instant = instant + span;
        benchmark::DoNotOptimize(instant);
    }
}
BENCHMARK(instantPlusSpan);

void rawIntegerAdd(benchmark::State& state) {
    std::uint64_t instant = 1'000;
    std::int64_t span = 3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(span);
        instant += static_cast<std::uint64_t>(span);
        benchmark::DoNotOptimize(instant);
    }
}
BENCHMARK(rawIntegerAdd);

void lockedValueWithLock(benchmark::State& state) {
    ov::LockedValue<std::int64_t> value(0);
    for (auto _ : state) {
        value.withLock([](std::int64_t& v) { ++v; });
    }
    benchmark::DoNotOptimize(value.current());
}
BENCHMARK(lockedValueWithLock);

void bareMutex(benchmark::State& state) {
    std::mutex mutex;
    std::int64_t value = 0;
    for (auto _ : state) {
        const std::lock_guard lock(mutex);
        ++value;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(bareMutex);

void rawIncrement(benchmark::State& state) {
    std::int64_t value = 0;
    for (auto _ : state) {
        ++value;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(rawIncrement);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fmt::print("\nRatio of ours to the raw baseline, CPU time per operation, same run:\n");
    reporter.printRatio("instantPlusSpan", "rawIntegerAdd");
    reporter.printRatio("lockedValueWithLock", "bareMutex");
    reporter.printRatio("lockedValueWithLock", "rawIncrement");
    reporter.printRatio("bareMutex", "rawIncrement");
    benchmark::Shutdown();
    return 0;
}
