// Cost of the computer's per-chunk sound sending rules: the silence decision for one captured
// chunk, and one packet through the send backlog (room made, submitted, its send completed) with
// the wire kept four packets deep. Neither may allocate once warmed up; the time per chunk is
// printed against copying one 10 ms stereo chunk of samples, measured in the same run.
#include "computer/core/devices/SoundSendBacklog.h"
#include "computer/core/devices/SoundSilenceDetector.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace ov;
using bench::Measure;
using bench::measure;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<36} {:8.1f} ns/chunk  {:5.2f} allocations/chunk  {:6.3f}x one chunk copied ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

} // namespace

int main() {
    constexpr std::uint64_t calls = 4'000'000;
    constexpr int chunkFrames = 480;
    std::vector<std::int16_t> source(static_cast<std::size_t>(chunkFrames * SoundFormat::wire.channels), 7);
    std::vector<std::int16_t> target(source.size());
    const Measure copy = measure(calls / 10, [&](std::uint64_t index) {
        source[index % source.size()] = static_cast<std::int16_t>(index);
        std::copy(source.begin(), source.end(), target.begin());
    });

    SoundSilenceDetector detector(SoundFormat::wire);
    std::uint64_t marks = 0;
    const Measure silence = measure(calls, [&](std::uint64_t index) {
        // Stretches of sound and of long silence, so every decision is taken.
        const bool silent = (index / 64) % 2 == 1;
        if (detector.chunk(chunkFrames, silent) == SoundChunkDecision::markSilence()) {
            ++marks;
        }
    });

    SoundSendBacklog<std::uint32_t> backlog(8, SoundFormat::wire);
    std::uint64_t dropped = 0;
    std::uint64_t sent = 0;
    const Measure packet = measure(calls, [&](std::uint64_t index) {
        if (backlog.makeRoom(chunkFrames)) {
            ++dropped;
        }
        if (backlog.submit(static_cast<std::uint32_t>(index), chunkFrames)) {
            ++sent;
        }
        if (index % 5 != 0 && backlog.completed()) { // the wire falls behind now and then
            ++sent;
        }
    });

    report("SoundSilenceDetector.chunk", silence, copy);
    report("SoundSendBacklog submit and complete", packet, copy);
    fmt::print("{} silence marks; {} packets sent, {} dropped\n", marks, sent, dropped);
    return 0;
}
