#include "pipeline/sound/DisplaySoundFlowState.h"

#include "core/sound/SoundPlayoutTimeline.h"

#include <algorithm>
#include <utility>

namespace ov {

namespace {

constexpr TimeSpan startReserve = TimeSpan::milliseconds(std::int64_t{10});
constexpr TimeSpan followSlack = TimeSpan::milliseconds(std::int64_t{2});

/// a + b, or none when it leaves the signed 64-bit range.
std::optional<std::int64_t> checkedSum(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::nullopt;
    }
    return sum;
}

} // namespace

DisplaySoundFlowState::DisplaySoundFlowState(SoundPlayoutMargin initialMargin, MonotonicInstant openedAt)
    : margin(std::move(initialMargin)), window(openedAt, statisticsSampleCapacity) {}

SoundClockMapping DisplaySoundFlowState::mapping(MonotonicInstant capture, MonotonicInstant now) {
    if (clockOffset) {
        return SoundClockMapping::offset(*clockOffset);
    }
    if (arrivalMapping && now >= arrivalMapping->displayInstant(capture)) {
        return *arrivalMapping;
    }
    // The arrival mapping follows the least-delayed packet seen.
    arrivalMapping = SoundClockMapping::arrival(capture, now);
    return *arrivalMapping;
}

TimeSpan DisplaySoundFlowState::outputLatency(const SoundRenderPoint& render, MonotonicInstant now) {
    const TimeSpan lead = std::max(outputLead.value_or(TimeSpan::zero), render.hostTime - now);
    outputLead = lead;
    return render.presentationLatency + lead;
}

void DisplaySoundFlowState::accountUnderruns(const SoundPlayerReading& reading, MonotonicInstant now) {
    const std::int64_t fresh = reading.counters.underruns - counters.underruns;
    counters = reading.counters;
    if (fresh > 0) {
        window.recordUnderruns(fresh);
        margin.update(now, true);
        anchor.reset();
    }
}

std::optional<SoundCorrection> DisplaySoundFlowState::resetCorrection() {
    const SoundRateCorrection previous = drift.rate;
    drift.restart();
    window.record(SoundRateCorrection::none);
    if (previous == SoundRateCorrection::none) {
        return std::nullopt;
    }
    return SoundCorrection{SoundRateCorrection::none, std::nullopt};
}

bool DisplaySoundFlowState::needsReading(const SoundPacketFacts& facts) const noexcept {
    return phase == Phase::running && idle.isOutputRunning && !facts.isSilence &&
           (!anchor || !anchor->target || facts.isDiscontinuous || !generation || facts.generation != *generation);
}

DisplaySoundEffects DisplaySoundFlowState::packetArrived(const DisplaySoundArrival& packet,
                                                         const std::optional<SoundPlayerReading>& reading,
                                                         MonotonicInstant now) {
    DisplaySoundEffects effects;
    if (phase != Phase::running || isPaused) {
        return effects;
    }
    if (packet.reportedLatency > TimeSpan::zero) {
        reportedLatency = packet.reportedLatency;
    }
    const SoundRenderPoint* render = reading && reading->render ? &*reading->render : nullptr;
    if (reading) {
        accountUnderruns(*reading, now);
        if (idle.isOutputRunning && render != nullptr && !adjustedSinceTick) {
            if (const auto adjustment = settleAnchor(*render, now)) {
                effects.correction = SoundCorrection{drift.rate, adjustment};
                adjustedSinceTick = true;
            }
        }
    }

    std::optional<std::int64_t> earliestPlayable;
    if (render != nullptr && idle.isOutputRunning && !anchor && !packet.facts.isSilence && (clockOffset || arrivalMapping)) {
        const SoundClockMapping known = clockOffset ? SoundClockMapping::offset(*clockOffset) : *arrivalMapping;
        const MonotonicInstant due =
            known.displayInstant(packet.capture) + margin.target(outputLatency(*render, now), pictureLatency, linkMargin);
        const std::int64_t from = std::max(writeEnd, render->position);
        const TimeSpan ahead = SoundPlayoutTimeline::speakerInstant(from, *render, format) - due;
        earliestPlayable = checkedSum(packet.facts.firstFrame, format.frames(ahead));
    }

    const SoundArrivalVerdict verdict = arrival.classify(packet.facts, earliestPlayable);
    window.record(verdict);
    using Kind = SoundArrivalVerdict::Kind;
    switch (verdict.kind) {
    case Kind::late: margin.recordLateness(mapping(packet.capture, now).lateness(packet.capture, now), now); break;
    case Kind::stale: break;
    case Kind::silence: effects.marksSilence = true; break;
    case Kind::newGeneration:
        generation = packet.facts.generation;
        effects.flushes = hasWritten;
        if (hasWritten) {
            adjustedSinceTick = true;
        }
        effects.correction = resetCorrection();
        anchor.reset();
        reference.reset();
        arrivalMapping.reset();
        margin.startRun();
        if (packet.facts.isSilence) {
            effects.marksSilence = true;
        } else {
            play(packet, reading, now, effects);
        }
        break;
    case Kind::anchor:
        anchor.reset();
        margin.startRun();
        play(packet, reading, now, effects);
        break;
    case Kind::afterGap: play(packet, reading, now, effects); break;
    case Kind::play:
        if (!verdict.fadesIn && packet.allowsCut && !cutBefore && anchor && anchor->target && latestTarget) {
            const TimeSpan excess = *anchor->target - *latestTarget;
            if (excess >= format.duration(packet.facts.frames)) {
                margin.recordLateness(mapping(packet.capture, now).lateness(packet.capture, now), now);
                anchor->cut(packet.facts.frames, format);
                cutBefore = true;
                reference.reset();
                break;
            }
        }
        play(packet, reading, now, effects);
        break;
    }
    return effects;
}

void DisplaySoundFlowState::play(const DisplaySoundArrival& packet, const std::optional<SoundPlayerReading>& reading,
                                 MonotonicInstant now, DisplaySoundEffects& effects) {
    const SoundRenderPoint* render = reading && reading->render ? &*reading->render : nullptr;
    if (idle.soundArrived(now)) {
        anchor.reset();
        outputStartedAt = now;
        effects.startsOutput = true;
        effects.clockLoop = TimerRequest::schedule(clockLoopInterval);
        render = nullptr; // the output only now starts: its render point says nothing yet
    }
    const SoundClockMapping mapped = mapping(packet.capture, now);
    const MonotonicInstant onDisplay = mapped.displayInstant(packet.capture);
    margin.recordLateness(now - onDisplay, now);

    std::optional<std::int64_t> position;
    if (anchor) {
        if (const auto offset = checkedSum(packet.facts.firstFrame, -anchor->frame)) {
            position = checkedSum(*offset, anchor->position);
        }
    } else {
        latestTarget.reset();
        if (render != nullptr) {
            const MonotonicInstant due =
                onDisplay + margin.target(outputLatency(*render, now), pictureLatency, linkMargin);
            // Frames this very step flushes will never be rendered.
            const std::int64_t readMark = effects.flushes ? std::max(writeEnd, render->position) : render->position;
            SoundRenderPoint atMark = *render;
            atMark.position = readMark;
            position = std::max(SoundPlayoutTimeline::anchorPosition(due, atMark, format), writeEnd);
            anchor.emplace(packet.facts.firstFrame, *position, packet.capture, readMark, writeEnd, std::nullopt);
        } else {
            const TimeSpan startGap = std::max(margin.margin - outputStartup.value_or(TimeSpan::zero),
                                               outputLead.value_or(TimeSpan::zero) + startReserve);
            position = checkedSum(writeEnd, format.frames(startGap));
            if (position) {
                anchor.emplace(packet.facts.firstFrame, *position, packet.capture, writeEnd, writeEnd, startGap);
            }
        }
    }
    // A computer's frame numbers that would carry a position beyond the 64-bit range are not written.
    const auto end = position ? checkedSum(*position, packet.facts.frames) : std::nullopt;
    if (!end) {
        return;
    }
    writeEnd = std::max(writeEnd, *end);
    hasWritten = true;
    cutBefore = false;
    reference = Reference{*position, packet.capture};
    effects.write = *position;
}

std::optional<SoundTimelineAdjustment> DisplaySoundFlowState::settleAnchor(const SoundRenderPoint& render,
                                                                           MonotonicInstant now) {
    if (!anchor || anchor->target) {
        return std::nullopt;
    }
    std::optional<SoundClockMapping> known;
    if (clockOffset) {
        known = SoundClockMapping::offset(*clockOffset);
    } else if (arrivalMapping) {
        known = arrivalMapping;
    }
    if (!known) {
        return std::nullopt;
    }
    const TimeSpan planned = margin.target(outputLatency(render, now), pictureLatency, linkMargin);
    const TimeSpan reserve = outputLead.value_or(TimeSpan::zero) + startReserve;
    const auto settled = anchor->settle(planned, *known, render, reserve, format);
    if (!settled) {
        return std::nullopt;
    }
    if (anchor->startGap) {
        // The player shows no render point before its output runs, and an output that has not run
        // has not played any of the gap: the time spent waiting for it is lateness the anchor
        // keeps, not start-up that the next gap could leave out.
        const TimeSpan waited = outputStartedAt ? std::max(TimeSpan::zero, now - *outputStartedAt) : TimeSpan::zero;
        TimeSpan startup = std::max(TimeSpan::zero, settled->error - *anchor->startGap + margin.margin - waited);
        if (outputStartup && *outputStartup < startup) {
            // A lower estimate is taken at once, a higher one half way.
            startup = TimeSpan((startup.nanoseconds() / 2) + (outputStartup->nanoseconds() / 2));
        }
        outputStartup = startup;
    }
    return settled->adjustment;
}

DisplaySoundEffects DisplaySoundFlowState::clockTick(const SoundPlayerReading& reading, MonotonicInstant now) {
    DisplaySoundEffects effects;
    if (phase != Phase::running || !idle.isOutputRunning) {
        return effects;
    }
    if (idle.stopDue(now)) {
        effects.correction = resetCorrection();
        anchor.reset();
        margin.startRun();
        effects.stopsOutput = true;
        return effects;
    }
    accountUnderruns(reading, now);
    const bool skip = std::exchange(adjustedSinceTick, false);
    const TimeSpan queued = format.duration(std::max<std::int64_t>(reading.queuedFrames, 0));
    window.recordQueued(queued);
    margin.update(now, false);
    effects.clockLoop = TimerRequest::schedule(clockLoopInterval);
    if (!reading.render || skip) {
        return effects;
    }
    const SoundRenderPoint& render = *reading.render;
    if (const auto adjustment = settleAnchor(render, now)) {
        effects.correction = SoundCorrection{drift.rate, adjustment};
        adjustedSinceTick = true;
        return effects;
    }
    const TimeSpan latency = outputLatency(render, now);
    if (!clockOffset) {
        // What the anchor keeps above the playout target (a slow start: an output that ran late,
        // first packets that came late) is played, not trimmed; only a queue grown past it is.
        if (const auto excess = margin.excess(queued - keptLateness(latency), linkMargin)) {
            const auto trim = SoundTimelineAdjustment::trim(format.frames(*excess));
            effects.correction = SoundCorrection{drift.rate, trim};
            window.record(trim);
        }
        return effects;
    }
    effects.correction = followTimeline(SoundClockMapping::offset(*clockOffset), latency, render, now);
    return effects;
}

std::optional<SoundCorrection> DisplaySoundFlowState::followTimeline(const SoundClockMapping& offsetMapping,
                                                                     TimeSpan latencyOfOutput,
                                                                     const SoundRenderPoint& render,
                                                                     MonotonicInstant now) {
    const TimeSpan target = margin.target(latencyOfOutput, pictureLatency, linkMargin);
    latestTarget = target;
    const auto ahead = checkedSum(writeEnd, -render.position);
    const TimeSpan queued = ahead ? format.duration(*ahead) : TimeSpan::zero;
    if (!anchor || !anchor->target || queued <= outputLead.value_or(TimeSpan::zero) + followSlack || !reference ||
        reference->position < render.position) {
        return std::nullopt;
    }
    const auto followed = anchor->follow(offsetMapping, target, clockLoopInterval);
    if (!followed) {
        return std::nullopt;
    }
    const TimeSpan latency = SoundPlayoutTimeline::speakerInstant(reference->position, render, format) -
                             offsetMapping.displayInstant(reference->capture);
    window.recordCaptureToOutput(latency);
    // Spreads the slew over the tick.
    const double feedForward = followed->slewed.seconds() * -4.0 * 1'000'000.0;
    const SoundCorrection correction = drift.correct(latency - followed->target, now, feedForward, format);
    window.record(correction.rate);
    if (correction.adjustment) {
        window.record(*correction.adjustment);
    }
    return correction;
}

DisplaySoundEffects DisplaySoundFlowState::pause(bool paused) {
    DisplaySoundEffects effects;
    if (phase == Phase::ended || paused == isPaused) {
        return effects;
    }
    isPaused = paused;
    if (!paused) {
        return effects; // the next packet starts the output again
    }
    effects.flushes = hasWritten;
    if (hasWritten) {
        adjustedSinceTick = true;
    }
    effects.correction = resetCorrection();
    anchor.reset();
    reference.reset();
    effects.stopsOutput = idle.isOutputRunning;
    idle = SoundIdleRule{};
    arrival = SoundArrival{};
    generation.reset();
    effects.clockLoop = TimerRequest::cancel();
    return effects;
}

DisplaySoundEffects DisplaySoundFlowState::clockOffsetChanged(const std::optional<ClockOffsetEstimate>& estimate) {
    DisplaySoundEffects effects;
    const bool had = clockOffset.has_value();
    clockOffset = estimate;
    if (had == estimate.has_value()) {
        return effects;
    }
    arrivalMapping.reset();
    latestTarget.reset();
    margin.startRun();
    effects.correction = resetCorrection();
    return effects;
}

DisplaySoundEffects DisplaySoundFlowState::playerReconfigured() {
    DisplaySoundEffects effects;
    if (phase != Phase::running) {
        return effects;
    }
    anchor.reset();
    margin.startRun();
    outputLead.reset();
    outputStartup.reset();
    effects.correction = resetCorrection();
    effects.event = DisplaySoundPipelineEvent::playerReconfigured();
    return effects;
}

TimeSpan DisplaySoundFlowState::keptLateness(TimeSpan latencyOfOutput) const {
    if (!anchor || !anchor->target || !anchor->mapping) {
        return TimeSpan::zero;
    }
    // Packets that came earlier than those the anchor settled with moved the arrival mapping: the
    // anchor's frames were later than it knew, by as much.
    const TimeSpan shift = arrivalMapping ? anchor->mapping->displayInstant(anchor->capture) -
                                                arrivalMapping->displayInstant(anchor->capture)
                                          : TimeSpan::zero;
    const TimeSpan planned = margin.target(latencyOfOutput, pictureLatency, linkMargin);
    return std::max(TimeSpan::zero, *anchor->target + shift - planned);
}

std::optional<DisplaySoundEffects> DisplaySoundFlowState::end(std::optional<DisplaySoundPipelineEvent> event) {
    if (phase == Phase::ended) {
        return std::nullopt;
    }
    phase = Phase::ended;
    DisplaySoundEffects effects;
    effects.clockLoop = TimerRequest::cancel();
    effects.event = std::move(event);
    return effects;
}

} // namespace ov
