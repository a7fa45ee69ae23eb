// Per-event and per-refresh cost of the input model's hot paths: routing one captured event and
// making one cursor frame. Counts heap allocations per call (every malloc of the
// process is counted) and prints the time per call as a ratio against a raw loop doing the minimal
// equivalent work, measured in the same run.
#include "core/input/CursorMotionModel.h"
#include "core/input/KeyboardMouseRouter.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace ov;

using bench::Measure;
using bench::measure;

// Every measured body adds part of its result here. Volatile accesses cannot be optimised away, so
// the work that feeds them stays in the loops.
volatile double sink = 0;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<34} {:8.1f} ns/call  {:5.2f} allocations/call  {:6.1f}x the raw loop ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

void benchRoute() {
    // Two tiles of 1000 by 800 sit side by side and meet at x = 1000. The raw loop relies on this
    // order: it picks the first tile below 1000 and the second from 1000 on.
    const InstallationID a = InstallationID::random();
    const InstallationID b = InstallationID::random();
    KeyboardMouseRouter::Facts facts{true,
                                     {{a, {{0, 0, 1000, 800}, {0, 0, 1000, 800}}, true, PointerMotion::points, false},
                                      {b, {{1000, 0, 1000, 800}, {1000, 0, 1000, 800}}, true, PointerMotion::points, false}},
                                     false,
                                     false};
    // One router serves both routing rows, so the key row starts from the state the moves left
    // behind.
    KeyboardMouseRouter router;
    constexpr std::uint64_t calls = 2'000'000;

    // The minimal work of a move: find the tile, normalise the position, store one sample.
    std::vector<KeyboardMouseSample> out(1);
    const Measure raw = measure(calls, [&](std::uint64_t i) {
        const double x = static_cast<double>(i % 2000);
        const auto& tile = x < 1000 ? facts.tiles[0] : facts.tiles[1];
        const NormalizedPoint p = tile.geometry.picture.normalized(x, 400);
        // The one element was allocated before the timing, so this store overwrites it and the
        // baseline never grows the vector.
        out[0] = KeyboardMouseSample{KeyboardMouseEvent::Point{p}, {}, MonotonicInstant(i)};
        sink = sink + out[0].time.nanoseconds();
    });
    // x steps through 0 to 1999, so the pointer crosses from one tile to the other at 1000 and
    // jumps back after 1999.
    const Measure moves = measure(calls, [&](std::uint64_t i) {
        const auto outcome = router.route(LocalInput(LocalInput::Moved{}, static_cast<double>(i % 2000), 400), facts,
                                          MonotonicInstant(i));
        sink = sink + static_cast<double>(outcome.deliveries.size());
    });
    report("route: pointer move", moves, raw);

    const Measure keys = measure(calls, [&](std::uint64_t i) {
        // Even calls press the key and odd calls release it at the same point in the first tile,
        // so as i counts up no press is followed by another without a release.
        const LocalInput input = (i % 2) ? LocalInput(LocalInput::KeyUp{KeyUsage(0x04)}, 500, 400)
                                         : LocalInput(LocalInput::KeyDown{KeyUsage(0x04), false}, 500, 400);
        const auto outcome = router.route(input, facts, MonotonicInstant(i));
        sink = sink + static_cast<double>(outcome.deliveries.size());
    });
    // The key row is divided by the pointer-move loop too, so its ratio is not against
    // key-specific work.
    report("route: key down / key up", keys, raw);
}

void benchFrame() {
    constexpr std::int64_t period = 8'333'333;
    constexpr std::int64_t refresh = 16'666'667;
    CursorMotionModel model(CursorMotionPolicy{true});
    std::uint64_t sampleIndex = 0;
    const auto feed = [&](std::int64_t upTo) {
        // Sample k is sampled at k * period and arrives 20 ms later; all samples that have arrived
        // by `upTo` go in, in order and once each, because `sampleIndex` outlives the call.
        while (static_cast<std::int64_t>(sampleIndex) * period + 20'000'000 <= upTo) {
            const std::int64_t sampled = static_cast<std::int64_t>(sampleIndex) * period;
            // x climbs from 0.5 to 0.898 over 200 samples, then jumps back, while y stays at 0.5.
            model.receive(CursorSample(CursorPresence::visible({0.5 + 0.4 * ((sampleIndex % 200) / 200.0), 0.5}),
                                       MonotonicInstant(static_cast<std::uint64_t>(sampled)),
                                       MonotonicInstant(static_cast<std::uint64_t>(sampled + 20'000'000)), TimeSpan::zero));
            ++sampleIndex;
        }
    };
    constexpr std::uint64_t calls = 2'000'000;

    // The minimal work of a frame: interpolate between two stored points.
    const NormalizedPoint p0{0.1, 0.2};
    const NormalizedPoint p1{0.3, 0.4};
    const Measure raw = measure(calls, [&](std::uint64_t i) {
        const double f = static_cast<double>(i % 97) / 97.0;
        sink = sink + p0.x + (p1.x - p0.x) * f + p0.y + (p1.y - p0.y) * f;
    });
    std::int64_t now = 1'000'000'000;
    const Measure frames = measure(calls, [&](std::uint64_t) {
        now += refresh;
        // Feeding comes before the frame is made and is timed with it. The first call, at
        // 1,016,666,667 ns, catches up on samples 0 to 119; the second adds 120 and 121, and about
        // two per refresh is the steady rate.
        feed(now);
        const CursorMotionFrame frame = model.frame(MonotonicInstant(static_cast<std::uint64_t>(now)), TimeSpan(refresh));
        sink = sink + (frame.isAtRest ? 1 : 0);
    });
    report("frame(at:refreshPeriod:) + receive", frames, raw);
}

} // namespace

int main() {
    benchRoute();
    benchFrame();
    // The exit code is 0 whatever the figures are: allocations and ratios are printed, not
    // checked.
    return 0;
}
