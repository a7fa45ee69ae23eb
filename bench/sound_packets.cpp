// Per-packet cost of the display's sound model: the arrival verdict, the lateness of a capture
// instant, recording it into the playout margin and counting it in the statistics window. Counts
// heap allocations per call (every malloc of the process is counted) and prints the
// time per call against a raw loop doing the minimal equivalent work (a compare, a subtraction, one
// histogram increment), measured in the same run.
#include "core/sound/DisplaySoundStatistics.h"
#include "core/sound/SoundArrival.h"
#include "core/sound/SoundClockMapping.h"
#include "core/sound/SoundPlayoutMargin.h"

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
    fmt::print("{:<36} {:8.1f} ns/call  {:5.2f} allocations/call  {:6.1f}x the raw loop ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

} // namespace

int main() {
    constexpr std::uint64_t calls = 5'000'000;
    constexpr std::int64_t packetNanoseconds = 10'000'000; // one Opus packet

    std::array<std::int64_t, 256> bins{};
    const Measure raw = measure(calls, [&](std::uint64_t i) {
        const std::int64_t lateness = static_cast<std::int64_t>(i % 40) * 1'000'000;
        bins[static_cast<std::size_t>(lateness / 1'000'000) & 255] += 1;
        sink = sink + (static_cast<std::int64_t>(i) > sink ? 1 : 0);
    });

    SoundArrival arrival;
    const Measure classify = measure(calls, [&](std::uint64_t i) {
        const SoundPacketFacts packet{SoundStreamGeneration(1), {static_cast<std::uint32_t>(i)},
                                      static_cast<std::int64_t>(i) * 480, 480, false, false};
        const auto verdict = arrival.classify(packet, static_cast<std::int64_t>(i) * 480 - 4'800);
        sink = sink + static_cast<std::int64_t>(verdict.kind);
    });
    report("SoundArrival::classify", classify, raw);

    const auto mapping = SoundClockMapping::offset({TimeSpan::seconds(3L), TimeSpan::milliseconds(4L)});
    const Measure lateness = measure(calls, [&](std::uint64_t i) {
        const MonotonicInstant capture(static_cast<std::uint64_t>(i) * packetNanoseconds + 5'000'000'000ULL);
        const MonotonicInstant arrived(static_cast<std::uint64_t>(i) * packetNanoseconds + 2'012'000'000ULL);
        sink = sink + mapping.lateness(capture, arrived).nanoseconds();
    });
    report("SoundClockMapping::lateness", lateness, raw);

    SoundPlayoutMargin margin(LinkKind::wifi);
    const Measure record = measure(calls, [&](std::uint64_t i) {
        const TimeSpan late(static_cast<std::int64_t>(i % 40) * 1'000'000 + 5'000'000);
        margin.recordLateness(late, MonotonicInstant(static_cast<std::uint64_t>(i) * packetNanoseconds));
    });
    report("SoundPlayoutMargin::recordLateness", record, raw);
    sink = sink + margin.margin.nanoseconds();

    const Measure update = measure(calls / 25, [&](std::uint64_t i) {
        margin.update(MonotonicInstant(static_cast<std::uint64_t>(i) * 250'000'000ULL), false);
    });
    report("SoundPlayoutMargin::update (tick)", update, raw);

    DisplaySoundWindow window(MonotonicInstant(0));
    const Measure statistics = measure(calls, [&](std::uint64_t i) {
        window.record(SoundArrivalVerdict::play(false));
        window.recordCaptureToOutput(TimeSpan(static_cast<std::int64_t>(i % 50) * 1'000'000 + 40'000'000));
    });
    report("DisplaySoundWindow::record", statistics, raw);
    sink = sink + window.close(MonotonicInstant(1), std::nullopt, std::nullopt).packets;
    return 0;
}
