// Per-frame cost of the display's picture statistics: `recordFrame` and `recordReceived` for every
// frame handed to the picture layer, and `close` once per 5 s statistics period (300 frames at
// 60 fps). Counts heap allocations per call (every malloc of the process is counted;
// the per-frame calls must allocate nothing after warm-up) and prints the time per call against a
// raw loop doing the minimal equivalent work (five ring stores and a few counter increments),
// measured in the same run.
#include "core/statistics/DisplayStatistics.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace {

using namespace ov;

using bench::Measure;
using bench::measure;

volatile std::int64_t sink = 0;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<40} {:8.1f} ns/call  {:5.2f} allocations/call  {:6.1f}x the raw loop ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

constexpr std::uint64_t frameNanoseconds = 16'666'667;

FrameTimings timingsOf(std::uint64_t i) {
    FrameTimings timings;
    const auto jitter = static_cast<std::int64_t>(i % 17) * 100'000;
    timings[LatencyMeasure::captureToEnqueue] = TimeSpan(25'000'000 + jitter);
    timings[LatencyMeasure::compositeToEnqueue] = TimeSpan(27'000'000 + jitter);
    timings[LatencyMeasure::captureToRefresh] = TimeSpan(35'000'000 + jitter);
    timings[LatencyMeasure::wire] = TimeSpan(4'000'000 + jitter);
    timings[LatencyMeasure::assembly] = TimeSpan(1'000'000 + jitter);
    return timings;
}

} // namespace

int main() {
    constexpr std::uint64_t calls = 3'000'000;
    constexpr std::int64_t capacity = DisplayStatisticsWindow::pictureSampleCapacity;

    std::array<std::array<std::int64_t, capacity>, 5> rings{};
    std::int64_t counters[4] = {};
    const Measure raw = measure(calls, [&](std::uint64_t i) {
        const auto slot = static_cast<std::size_t>(i % capacity);
        for (std::size_t ring = 0; ring < rings.size(); ++ring) {
            rings[ring][slot] = static_cast<std::int64_t>(i + ring);
        }
        counters[0] += 1;
        counters[1] += 1;
        counters[2] += 10'000;
        counters[3] += static_cast<std::int64_t>(i & 1);
        sink = sink + counters[3];
    });

    DisplayStatisticsWindow window(MonotonicInstant(0), capacity);
    std::uint64_t frame = 0;
    const Measure recordFrame = measure(calls, [&](std::uint64_t i) {
        const MonotonicInstant enqueued(1'000'000'000ULL + frame * frameNanoseconds);
        const MonotonicInstant captured(frame * frameNanoseconds);
        window.recordFrame(timingsOf(i), enqueued, captured, (i % 4) != 0);
        ++frame;
    });
    report("DisplayStatisticsWindow::recordFrame", recordFrame, raw);

    const Measure recordReceived = measure(calls, [&](std::uint64_t i) {
        window.recordReceived(ByteCount(static_cast<std::int64_t>(40'000 + (i % 100))));
    });
    report("DisplayStatisticsWindow::recordReceived", recordReceived, raw);

    // A full period: 300 frames, then the close of the 5 s window.
    const ProcessResources resources{12.5, ByteCount(200 << 20), LongIntervalSummary{}};
    const Measure period = measure(calls / 300, [&](std::uint64_t i) {
        for (int k = 0; k < 300; ++k) {
            const MonotonicInstant enqueued(1'000'000'000ULL + frame * frameNanoseconds);
            window.recordFrame(timingsOf(i + static_cast<std::uint64_t>(k)), enqueued, std::nullopt, true);
            window.recordReceived(ByteCount(40'000));
            ++frame;
        }
        const MonotonicInstant now(1'000'000'000ULL + frame * frameNanoseconds);
        sink = sink + window.close(now, LinkKind::wifi, QualityLevel::high, CodecKind::hevc, std::nullopt, resources).framesDelivered;
    });
    report("300 frames + close (one 5 s period)", period, raw);

    const Measure close = measure(calls / 300, [&](std::uint64_t i) {
        const MonotonicInstant now(1'000'000'000ULL + (frame + i) * frameNanoseconds);
        sink = sink + window.close(now, LinkKind::wifi, QualityLevel::high, CodecKind::hevc, std::nullopt, resources).deliveredRate;
    });
    report("DisplayStatisticsWindow::close (empty)", close, raw);
    return recordFrame.allocationsPerCall == 0.0 && recordReceived.allocationsPerCall == 0.0 ? 0 : 1;
}
