#pragma once

#include "core/session/ClockOffsetEstimate.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/sound/SoundAnchor.h"
#include "core/sound/SoundArrival.h"
#include "core/sound/SoundClockMapping.h"
#include "core/sound/SoundCorrection.h"
#include "core/sound/SoundDriftLoop.h"
#include "core/sound/SoundFormat.h"
#include "core/sound/SoundIdleRule.h"
#include "core/sound/SoundPacketFacts.h"
#include "core/sound/SoundPlayoutMargin.h"
#include "pipeline/environment/PipelineTimer.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/sound/SoundRecords.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace ov {

/// The facts of one arrived sound packet.
struct DisplaySoundArrival {
    SoundPacketFacts facts;
    /// The computer's capture instant of the first frame, on its clock.
    MonotonicInstant capture;
    /// Zero when the computer reports none.
    TimeSpan reportedLatency;
    /// The samples are near silence, so dropping them is inaudible.
    bool allowsCut = false;
};

/// What a sound pipeline reports to its session.
struct DisplaySoundPipelineEvent {
    struct PlayerFailed {
        SoundPlayerFailure failure;
        friend bool operator==(const PlayerFailed&, const PlayerFailed&) = default;
    };
    struct StreamEnded {
        ConnectionClosureCause cause;
        friend bool operator==(const StreamEnded&, const StreamEnded&) = default;
    };
    struct PlayerReconfigured {
        friend bool operator==(PlayerReconfigured, PlayerReconfigured) = default;
    };
    std::variant<PlayerFailed, StreamEnded, PlayerReconfigured> value;

    static DisplaySoundPipelineEvent playerFailed(SoundPlayerFailure failure) { return {PlayerFailed{failure}}; }
    static DisplaySoundPipelineEvent streamEnded(ConnectionClosureCause cause) { return {StreamEnded{std::move(cause)}}; }
    static DisplaySoundPipelineEvent playerReconfigured() { return {PlayerReconfigured{}}; }

    friend bool operator==(const DisplaySoundPipelineEvent&, const DisplaySoundPipelineEvent&) = default;
};

/// What one sound flow step asks of the pipeline, performed on the player in member order.
struct DisplaySoundEffects {
    bool flushes = false;
    std::optional<SoundCorrection> correction;
    /// Write this packet's samples at this player position.
    std::optional<std::int64_t> write;
    bool marksSilence = false;
    bool startsOutput = false;
    bool stopsOutput = false;
    TimerRequest clockLoop;
    std::optional<DisplaySoundPipelineEvent> event;

    friend bool operator==(const DisplaySoundEffects&, const DisplaySoundEffects&) = default;
};

/// The pure state of one computer's sound playout: where each packet goes on the player's timeline,
/// when a packet is too late, stale or cut, when the output starts and stops, and how the player's
/// rate and queue are corrected so the sound keeps a fixed delay behind its capture (and behind the
/// picture). Never reads a clock, calls the player or owns a timer: every step takes the instant
/// and answers effects. Steps allocate nothing.
struct DisplaySoundFlowState {
    static constexpr SoundFormat format = SoundFormat::wire;
    static constexpr TimeSpan clockLoopInterval = TimeSpan::milliseconds(std::int64_t{250});
    static constexpr std::int64_t statisticsSampleCapacity = 1024;

    enum class Phase : std::uint8_t { waiting, running, ended };

    /// The last packet written.
    struct Reference {
        std::int64_t position = 0;
        MonotonicInstant capture;
    };

    Phase phase = Phase::waiting;
    bool isPaused = false;
    SoundPlayoutMargin margin;
    DisplaySoundWindow window;
    std::optional<TimeSpan> pictureLatency;
    std::optional<TimeSpan> linkMargin;
    std::optional<TimeSpan> reportedLatency;
    std::optional<ClockOffsetEstimate> clockOffset;
    SoundArrival arrival;
    std::optional<SoundStreamGeneration> generation;
    SoundDriftLoop drift;
    SoundIdleRule idle;
    std::optional<SoundClockMapping> arrivalMapping;
    std::optional<SoundAnchor> anchor;
    std::optional<Reference> reference;
    std::int64_t writeEnd = 0;
    bool hasWritten = false;
    std::optional<TimeSpan> outputLead;
    SoundPlayerCounters counters;
    std::optional<TimeSpan> outputStartup;
    /// When the output was last started: the wait for it to run is not part of its start-up.
    std::optional<MonotonicInstant> outputStartedAt;
    bool adjustedSinceTick = false;
    std::optional<TimeSpan> latestTarget;
    bool cutBefore = false;

    DisplaySoundFlowState(SoundPlayoutMargin margin, MonotonicInstant openedAt);

    DisplaySoundEffects packetArrived(const DisplaySoundArrival& packet, const std::optional<SoundPlayerReading>& reading,
                                      MonotonicInstant now);
    DisplaySoundEffects clockTick(const SoundPlayerReading& reading, MonotonicInstant now);
    DisplaySoundEffects pause(bool paused);
    DisplaySoundEffects clockOffsetChanged(const std::optional<ClockOffsetEstimate>& estimate);
    DisplaySoundEffects playerReconfigured();
    /// The ending effects, only the first time.
    std::optional<DisplaySoundEffects> end(std::optional<DisplaySoundPipelineEvent> event);
    /// Whether a player reading would be used by `packetArrived` for this packet.
    bool needsReading(const SoundPacketFacts& facts) const noexcept;

private:
    SoundClockMapping mapping(MonotonicInstant capture, MonotonicInstant now);
    TimeSpan outputLatency(const SoundRenderPoint& render, MonotonicInstant now);
    std::optional<SoundTimelineAdjustment> settleAnchor(const SoundRenderPoint& render, MonotonicInstant now);
    std::optional<SoundCorrection> followTimeline(const SoundClockMapping& offsetMapping, TimeSpan latency,
                                                  const SoundRenderPoint& render, MonotonicInstant now);
    void accountUnderruns(const SoundPlayerReading& reading, MonotonicInstant now);
    std::optional<SoundCorrection> resetCorrection();
    /// How much more latency the settled anchor keeps than the playout target asks for now.
    TimeSpan keptLateness(TimeSpan latencyOfOutput) const;
    void play(const DisplaySoundArrival& packet, const std::optional<SoundPlayerReading>& reading, MonotonicInstant now,
              DisplaySoundEffects& effects);
};

} // namespace ov
