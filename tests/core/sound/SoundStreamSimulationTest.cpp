#include "core/session/ClockOffsetEstimate.h"
#include "core/sound/SoundAnchor.h"
#include "core/sound/SoundArrival.h"
#include "core/sound/SoundDriftLoop.h"
#include "core/sound/SoundPlayoutMargin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ov::sound_stream_simulation_test {
namespace {

/// A computer's sound stream over Wi-Fi with jittery arrivals, a computer clock 100 ppm fast and one
/// 60 ms stall, played through the margin, arrival verdicts, anchor and drift loop the way the
/// display's sound pipeline drives them (250 ms ticks, an offset probe every second). The player
/// consumes frames at 48 kHz times the loop's rate.
class SoundStreamSimulation {
public:
    static constexpr double skew = 100e-6;
    static constexpr int framesPerPacket = 480;
    static constexpr double displayBase = 1000.0; // seconds
    static constexpr double computerAhead = 3.0;  // the computer's clock origin, seconds ahead
    const TimeSpan outputLatency = TimeSpan::milliseconds(std::int64_t{10});
    const SoundFormat format = SoundFormat::wire;

    struct Tick {
        double at;
        TimeSpan error;
        double ppm;
        TimeSpan queued;
    };

    explicit SoundStreamSimulation(std::uint32_t seed) : random_(seed) {}

    void run(double seconds) {
        const auto arrivals = scheduleArrivals(seconds);
        std::size_t next = 0;
        for (int ms = 0; ms < static_cast<int>(seconds * 1000); ++ms) {
            const double t = ms / 1000.0;
            while (next < arrivals.size() && arrivals[next].first <= t) {
                arrive(arrivals[next].second, t);
                ++next;
            }
            if (ms % 1000 == 0) {
                mapping_ = SoundClockMapping::offset(estimateAt(t));
                mappingChanged_ = true;
            }
            if (ms % 250 == 0) {
                tick(t);
            }
            advancePlayer(0.001);
        }
    }

    std::vector<Tick> ticks;
    std::vector<double> adjustmentTimes; // drift-loop trims and inserts
    int underruns = 0;
    std::optional<TimeSpan> latenessPeakAfterStall;
    int latePackets = 0;
    SoundPlayoutMargin margin{LinkKind::wifi};

private:
    static MonotonicInstant displayInstant(double t) { return MonotonicInstant(0) + TimeSpan::seconds(displayBase + t); }
    /// The computer's stamp for frame f: its own clock reads f / 48 kHz past its origin.
    static MonotonicInstant captureStamp(std::int64_t frame) {
        return MonotonicInstant(0) + TimeSpan::seconds(displayBase + computerAhead + static_cast<double>(frame) / 48'000.0);
    }
    /// What a probe at display time t measures: the computer's clock minus the display's.
    static ClockOffsetEstimate estimateAt(double t) {
        return {TimeSpan::seconds(computerAhead + skew * t), TimeSpan::milliseconds(std::int64_t{4})};
    }

    std::vector<std::pair<double, std::int64_t>> scheduleArrivals(double seconds) {
        std::uniform_real_distribution<double> jitter(0.0, 0.008);
        std::vector<std::pair<double, std::int64_t>> arrivals;
        for (std::int64_t packet = 0;; ++packet) {
            // Captured in real display time, 100 ppm faster than the display counts frames.
            const double lastFrameCaptured = static_cast<double>((packet + 1) * framesPerPacket) / (48'000.0 * (1 + skew));
            if (lastFrameCaptured > seconds) {
                break;
            }
            double at = lastFrameCaptured + 0.004 + jitter(random_);
            if (at >= 20.0 && at < 20.06) {
                at = 20.06 + 0.0001 * static_cast<double>(packet % 100); // the stall, then a burst
            }
            arrivals.emplace_back(at, packet);
        }
        std::stable_sort(arrivals.begin(), arrivals.end());
        return arrivals;
    }

    SoundRenderPoint render(double t) const {
        return {displayInstant(t), static_cast<std::int64_t>(std::floor(player_)), outputLatency};
    }

    void arrive(std::int64_t packet, double t) {
        const std::int64_t firstFrame = packet * framesPerPacket;
        const SoundPacketFacts facts{SoundStreamGeneration(1), {static_cast<std::uint32_t>(packet)}, firstFrame,
                                     framesPerPacket, false, false};
        std::optional<std::int64_t> earliest;
        if (anchor_) {
            earliest = anchor_->frame + (static_cast<std::int64_t>(std::floor(player_)) - anchor_->position);
        }
        const auto verdict = arrival_.classify(facts, earliest);
        margin.recordLateness(mapping_.lateness(captureStamp(firstFrame), displayInstant(t)), displayInstant(t));
        if (verdict.kind == SoundArrivalVerdict::Kind::late || verdict.kind == SoundArrivalVerdict::Kind::stale) {
            latePackets += 1;
            return;
        }
        if (!anchor_) {
            // Place the first packet so that it reaches the speaker at the planned latency.
            const TimeSpan planned = margin.target(outputLatency, std::nullopt, std::nullopt);
            const auto speakerAt = mapping_.displayInstant(captureStamp(firstFrame)) + planned;
            const std::int64_t position = SoundPlayoutTimeline::anchorPosition(speakerAt, render(t), format);
            const auto renderPosition = static_cast<std::int64_t>(std::floor(player_));
            anchor_.emplace(firstFrame, position, captureStamp(firstFrame), renderPosition, renderPosition, std::nullopt);
            player_ = static_cast<double>(renderPosition);
            written_ = position;
        }
        written_ = std::max(written_, anchor_->position + (firstFrame + framesPerPacket - anchor_->frame));
    }

    void tick(double t) {
        margin.update(displayInstant(t), false);
        if (t == 25.0) {
            latenessPeakAfterStall = margin.lateness.percentile(1.0, displayInstant(t));
        }
        if (!anchor_) {
            return;
        }
        const auto now = render(t);
        const TimeSpan planned = margin.target(outputLatency, std::nullopt, std::nullopt);
        if (!anchor_->isSettled()) {
            if (const auto settled = anchor_->settle(planned, mapping_, now, TimeSpan::zero, format)) {
                apply(settled->adjustment, t);
            }
            return;
        }
        const auto latencyNow = [&] {
            return SoundPlayoutTimeline::latency(anchor_->position, mapping_.displayInstant(anchor_->capture), now, format);
        };
        // The anchor follows each new clock mapping; the slew it takes is fed forward for this tick.
        double feedForward = 0;
        if (mappingChanged_) {
            mappingChanged_ = false;
            const auto followed = anchor_->follow(mapping_, latencyNow(), TimeSpan::seconds(t - lastFollow_));
            lastFollow_ = t;
            if (followed) {
                feedForward = -followed->slewed.seconds() / 0.25 * 1e6;
            }
        }
        const TimeSpan error = latencyNow() - *anchor_->target;
        const auto correction = loop_.correct(error, displayInstant(t), feedForward, format);
        rate_ = correction.rate.rate();
        if (correction.adjustment) {
            adjustmentTimes.push_back(t);
            apply(correction.adjustment, t);
        }
        ticks.push_back({t, error, correction.rate.partsPerMillion(), queued()});
    }

    TimeSpan queued() const { return format.duration(written_ - static_cast<std::int64_t>(std::floor(player_))); }

    void apply(const std::optional<SoundTimelineAdjustment>& adjustment, double) {
        if (!adjustment) {
            return;
        }
        const std::int64_t frames = adjustment->kind == SoundTimelineAdjustment::Kind::trim ? -adjustment->frames : adjustment->frames;
        anchor_->position += frames;
        written_ += frames;
    }

    void advancePlayer(double seconds) {
        if (!anchor_) {
            player_ += 48'000.0 * seconds;
            return;
        }
        player_ += 48'000.0 * rate_ * seconds;
        if (player_ > static_cast<double>(written_) && player_ > static_cast<double>(anchor_->position)) {
            underruns += 1;
            margin.update(displayInstant(0), true);
            player_ = static_cast<double>(written_);
        }
    }

    std::mt19937 random_;
    SoundClockMapping mapping_ = SoundClockMapping::offset(estimateAt(0));
    SoundArrival arrival_;
    std::optional<SoundAnchor> anchor_;
    SoundDriftLoop loop_;
    double player_ = 0;
    double rate_ = 1;
    bool mappingChanged_ = false;
    double lastFollow_ = 0;
    std::int64_t written_ = 0;
};

TEST(SoundStreamSimulationTest, AnchoredLatencyConvergesInsideTheBandWithoutFurtherTrims) {
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        SoundStreamSimulation simulation(seed);
        simulation.run(180);
        ASSERT_FALSE(simulation.ticks.empty());
        EXPECT_EQ(simulation.underruns, 0) << "seed " << seed;
        EXPECT_TRUE(simulation.adjustmentTimes.empty()) << "seed " << seed << ": a trim or insert at " << simulation.adjustmentTimes.front();
        for (const auto& tick : simulation.ticks) {
            EXPECT_LE(tick.error.magnitude(), SoundDriftLoop::adjustmentThreshold) << "seed " << seed << " at " << tick.at;
        }
        // Settled: from a minute on the error stays within a millisecond, and the player keeps up
        // with the computer's faster clock: the queue neither runs dry nor piles up.
        for (const auto& tick : simulation.ticks) {
            if (tick.at >= 60) {
                EXPECT_LE(tick.error.magnitude(), TimeSpan::milliseconds(std::int64_t{1})) << "seed " << seed << " at " << tick.at;
            }
            if (tick.at >= 5) {
                EXPECT_GT(tick.queued, TimeSpan::milliseconds(std::int64_t{40})) << "seed " << seed << " at " << tick.at;
                EXPECT_LT(tick.queued, TimeSpan::milliseconds(std::int64_t{130})) << "seed " << seed << " at " << tick.at;
            }
        }
        // The stall's burst was recorded, and the margin stayed within the profile.
        EXPECT_GE(simulation.latenessPeakAfterStall, TimeSpan::milliseconds(std::int64_t{60}));
        EXPECT_LE(simulation.margin.margin, SoundMarginProfile::wireless.ceiling);
        EXPECT_GE(simulation.margin.margin, SoundMarginProfile::wireless.steadyFloor);
    }
}

} // namespace
} // namespace ov::sound_stream_simulation_test
