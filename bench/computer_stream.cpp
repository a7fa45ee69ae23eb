// Per-frame cost of the computer role's picture decisions. The frame limiter and the compressed frame
// admission run once per captured frame; the tile ledger and planner run once per capture and once per
// step of the block-video picture path. Every call must allocate nothing once warmed up. Times are
// printed against a raw loop measured in the same run: for the admission, a loop doing the minimal
// counter and deadline work of one frame; for the tiles, copying every tile record of the grid once
// (the memory the ledger must be able to touch per frame). The tile steps also report their 99th
// percentile, which must stay under 0.5 ms on 5K (5120 x 2880) and 6K (6016 x 3384) grids.
#include "computer/core/stream/CompressedFrameAdmission.h"
#include "computer/core/stream/FrameLimiter.h"
#include "computer/core/stream/tiles/TilePlanner.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace ov;
using bench::Measure;
using bench::measure;

volatile std::int64_t sink = 0;
constexpr std::uint64_t frameNanoseconds = 16'666'667;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<44} {:9.1f} ns/call  {:5.2f} allocations/call  {:7.1f}x the raw loop ({:.1f} ns)\n", what,
               measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

void admission() {
    constexpr std::uint64_t calls = 2'000'000;
    std::int64_t counters[4] = {};
    std::uint64_t deadline = 0;
    const Measure raw = measure(calls, [&](std::uint64_t i) {
        const std::uint64_t now = i * frameNanoseconds;
        if (now + 500'000 >= deadline) {
            deadline = now + 33'333'333;
            counters[0] += 1;
        }
        counters[1] += 1;
        counters[2] += static_cast<std::int64_t>(i & 1);
        sink = sink + counters[2];
    });

    FrameLimiter limiter(FrameRate(30), RefreshRate(60));
    const Measure limited = measure(calls, [&](std::uint64_t i) {
        sink = sink + limiter.admits(MonotonicInstant(i * frameNanoseconds));
    });
    report("FrameLimiter::admits", limited, raw);

    CompressedFrameAdmission<std::uint64_t> gate(FrameLimiter(FrameRate(60), RefreshRate(60)), 3, 2,
                                                  PipelineGenerations{});
    gate.captured(0, gate.generations().capture, MonotonicInstant(0), false);
    gate.gateOpened(MonotonicInstant(frameNanoseconds));
    std::vector<EncodeTicket> running;
    running.reserve(8);
    const Measure admitted = measure(calls, [&](std::uint64_t i) {
        const MonotonicInstant now(frameNanoseconds * (i + 2));
        const auto decision = gate.captured(i, gate.generations().capture, now, false);
        if (const auto ticket = decision.ticket()) {
            running.push_back(*ticket);
        }
        // Encodes finish one frame later; sends at once.
        if (running.size() > 1) {
            const auto disposition = gate.encodeFinished(running.front(), true, now);
            running.erase(running.begin());
            if (disposition.connection) {
                gate.sendFinished(*disposition.connection);
            }
        }
    });
    report("CompressedFrameAdmission capture+encode+send", admitted, raw);
    sink = sink + gate.tally().admittedAtOnce;
}

struct TileResult {
    Measure measured;
    double p99;
};

TileResult tiles(PixelSize raster, std::uint64_t steps) {
    const TileGrid grid = *TileGrid::make(raster);
    const TileLayerProfile profile(grid, TileLayerMode::layer, FrameRate(60), TileTier::better, false,
                                   TilePresentation::overlay, true, true);
    TilePlanner planner(profile,
                        TileBudget(grid, BitRate::gigabitsPerSecond(10), FrameRate(60), BitRate::gigabitsPerSecond(8),
                                   TileEncoderFigures{TimeSpan::milliseconds(std::int64_t{4}),
                                                      TimeSpan::milliseconds(std::int64_t{6}),
                                                      TimeSpan::milliseconds(std::int64_t{200})}),
                        true);
    std::optional<std::vector<PixelRect>> dirty(std::vector<PixelRect>(3));
    const std::vector<std::uint16_t> density(static_cast<std::size_t>(grid.tileCount()), 7);
    const std::vector<TileFidelity> fidelity(static_cast<std::size_t>(grid.tileCount()), TileFidelity{5, 9});
    std::vector<double> durations(steps);
    std::uint64_t index = 0;

    const auto step = [&](std::uint64_t i) {
        const MonotonicInstant now(1'000'000'000ULL + i * frameNanoseconds);
        const FrameSequenceNumber sequence(i + 1);
        // A pointer moving across the screen, a line of typing and, now and then, a scrolled window.
        const auto x = static_cast<std::int64_t>((i * 37) % static_cast<std::uint64_t>(raster.width - 64));
        (*dirty)[0] = PixelRect{x, 400, 32, 32};
        (*dirty)[1] = PixelRect{200 + static_cast<std::int64_t>(i % 40) * 8, 900, 16, 24};
        (*dirty)[2] = i % 120 < 30 ? PixelRect{1000, 600, 1400, 900} : PixelRect{0, 0, 0, 0};
        const auto start = std::chrono::steady_clock::now();
        planner.noteChanges(TileChanges::of(dirty, grid), sequence, now);
        TileSlotFacts slots;
        slots.admits = true;
        slots.standAloneHanded = true;
        slots.hasFreeSlot = true;
        slots.receiptCreditAvailable = true;
        slots.newestCapture = sequence;
        const TilePlannerAction action = planner.next(slots, now);
        const auto end = std::chrono::steady_clock::now();
        if (index < durations.size()) {
            durations[index++] = std::chrono::duration<double, std::nano>(end - start).count();
        }
        switch (action.kind) {
        case TilePlannerAction::Kind::update:
            planner.updateHandedOff(action.work->ticket, std::nullopt);
            planner.measured(action.work->ticket, action.work->ticket.tiles.count() * 1200, TimeSpan(50'000),
                             TimeSpan(20'000), now);
            break;
        case TilePlannerAction::Kind::settleEncode:
            planner.settleEncoded(*action.ticket, action.ticket->tiles, density, fidelity);
            break;
        case TilePlannerAction::Kind::requestStill: planner.stillArrived(); break;
        case TilePlannerAction::Kind::video: planner.videoHandedOff(sequence); break;
        default: break;
        }
        if (i % 4 == 0) {
            sink = sink + static_cast<std::int64_t>(planner.videoHandedOff(sequence).kind);
        }
    };
    // Warm up outside the timed run so that trailing seconds and scratch lists reach their size.
    for (std::uint64_t i = 0; i < 600; ++i) {
        step(i);
    }
    index = 0;
    const Measure measured = measure(steps, [&](std::uint64_t i) { step(i + 600); });
    std::vector<double> sorted(durations.begin(), durations.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(index, steps)));
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(static_cast<double>(sorted.size()) * 0.99)];
    return {measured, p99};
}

Measure touchRecords(PixelSize raster, std::uint64_t calls) {
    const TileGrid grid = *TileGrid::make(raster);
    std::vector<TileRecord> from(static_cast<std::size_t>(grid.tileCount()));
    std::vector<TileRecord> to(from.size());
    return measure(calls, [&](std::uint64_t i) {
        from[i % from.size()].density = static_cast<std::uint16_t>(i);
        std::memcpy(static_cast<void*>(to.data()), from.data(), from.size() * sizeof(TileRecord));
        sink = sink + to[(i * 7) % to.size()].density;
    });
}

} // namespace

int main() {
    admission();
    for (const auto& [name, raster] : {std::pair{"5K 5120x2880", PixelSize{5120, 2880}},
                                       std::pair{"6K 6016x3384", PixelSize{6016, 3384}}}) {
        const Measure raw = touchRecords(raster, 20'000);
        // The timed run counts a tenth more steps as warm-up inside `measure`; size the samples for all.
        const TileResult result = tiles(raster, 20'000);
        report(fmt::format("TileLedger.noteChanges + TilePlanner.next {}", name).c_str(), result.measured, raw);
        fmt::print("{:<44} p99 {:.1f} us (limit 500 us)\n", "", result.p99 / 1000.0);
    }
    return 0;
}
