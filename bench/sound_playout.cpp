// Per-packet cost of the sound player's queue: one 10 ms packet of wire sound (480 stereo frames)
// written by the pipeline's queue and rendered by the output callback, against a memcpy of the
// same bytes in and out, measured in the same run; counts heap allocations per packet.
#include "sound/SoundPlayoutQueue.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace ov;

using bench::Measure;
using bench::measure;

volatile std::int64_t sink = 0;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<40} {:8.1f} ns/packet  {:5.2f} allocations/packet  {:6.2f}x memcpy in and out ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

} // namespace

int main() {
    constexpr std::uint64_t calls = 2'000'000;
    constexpr std::int64_t frames = 480;
    std::vector<std::uint8_t> packet(frames * 4);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> staged(packet.size());
    std::vector<std::int16_t> rendered(frames * 2);

    const Measure raw = measure(calls, [&](std::uint64_t) {
        std::memcpy(staged.data(), packet.data(), packet.size());
        std::memcpy(rendered.data(), staged.data(), staged.size());
        sink = sink + rendered[static_cast<std::size_t>(sink & 7)];
    });

    sound::SoundPlayoutQueue queue(2, 48'000 * 4);
    const Measure playout = measure(calls, [&](std::uint64_t i) {
        queue.write(packet, frames, static_cast<std::int64_t>(i) * frames);
        queue.render(rendered, frames);
        sink = sink + rendered[static_cast<std::size_t>(sink & 7)];
    });
    report("SoundPlayoutQueue write + render", playout, raw);

    const Measure writeOnly = measure(calls, [&](std::uint64_t i) {
        queue.write(packet, frames, static_cast<std::int64_t>(calls + i) * frames);
        if ((i & 63) == 63) {
            queue.flush();
            queue.render(rendered, 1);
        }
    });
    report("SoundPlayoutQueue write (enqueue only)", writeOnly, raw);
    return 0;
}
