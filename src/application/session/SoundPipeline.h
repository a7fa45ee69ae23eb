#pragma once

#include "core/session/ClockOffsetEstimate.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/sound/SoundPlayoutMargin.h"
#include "core/sound/SoundVolume.h"
#include "core/time/TimeSpan.h"
#include "ports/connection/ConnectionClosureCause.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ov {
class SoundReceiver;
} // namespace ov

namespace ov::session {

/// What a sound pipeline reports to its session.
namespace SoundReports {
struct PlayerFailed { std::string failure; };
struct StreamEnded { ConnectionClosureCause cause; };
struct PlayerReconfigured {};
} // namespace SoundReports

using SoundReport = std::variant<SoundReports::PlayerFailed, SoundReports::StreamEnded, SoundReports::PlayerReconfigured>;

/// The computer's sound played on this machine; reports through the function it was made with.
class SoundPipeline {
public:
    virtual ~SoundPipeline() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void pause(bool paused) = 0;
    virtual void updateLinkJitter(std::optional<TimeSpan> jitter) = 0;
    virtual void updateClockOffset(std::optional<ClockOffsetEstimate> offset) = 0;
    /// The picture's latency, which the sound waits for to stay in step with it; none: unknown.
    virtual void updatePictureLatency(std::optional<TimeSpan>) {}
    /// Closes the statistics window and opens the next; none from a pipeline that keeps none.
    virtual std::optional<DisplaySoundStatistics> closeStatisticsWindow() { return std::nullopt; }
    /// The volume the player applies (the display's own volume where the output device has none).
    virtual void setVolume(const SoundVolume&) {}
    /// The playout margin as it stands, for the next stream to continue; none from a pipeline
    /// that keeps none.
    virtual std::optional<SoundPlayoutMargin> playoutMargin() const { return std::nullopt; }
};

/// Makes sound pipelines; present only on a display that plays sound.
class SoundPipelineMaker {
public:
    virtual ~SoundPipelineMaker() = default;
    /// A pipeline that plays from `receiver` starting on `margin`.
    virtual std::shared_ptr<SoundPipeline> make(std::shared_ptr<SoundReceiver> receiver, SoundPlayoutMargin margin,
                                                std::function<void(SoundReport)> report) = 0;
};

} // namespace ov::session
