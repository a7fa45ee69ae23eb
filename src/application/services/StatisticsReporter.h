#pragma once

#include "application/services/StateBroadcast.h"
#include "application/services/StatisticsLine.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/logging/LogSink.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/camera/CameraProfile.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/ProcessResources.h"
#include "ports/system/Diagnostics.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// Closes every statistics window of the display (each session's picture and sound, the
/// microphone and camera hubs) every 5 s, logs one line per window under "statistics", keeps the
/// main-queue watch on while anything is active, and publishes each connected computer's overlay
/// readout for the stage.
///
/// It starts with the role: building the reporter starts its tick loop, so the overlay and the
/// statistics lines run without anyone else having to remember to start it; `stop()` (or
/// destroying it) ends the loop. Ticks never overlap; a tick that runs late is followed by the
/// next one a full interval after it, with no catch-up ticks. An actor: its loop runs on its
/// strand. The collaborators must outlive it.
class StatisticsReporter final : public Actor {
public:
    StatisticsReporter(const asio::any_io_executor& executor, ClockService& clock,
                       SystemInformationProvider& systemInformation, SessionDiagnosticsSource& source,
                       std::vector<SoundDiagnosticsSource*> sound, LogSink& log);
    ~StatisticsReporter();

    /// The current readouts first, then each changed map.
    AsyncQueue<std::map<InstallationID, OverlayReadout>> overlayReadouts() { return readouts_.stream(); }

    /// Starts the tick loop unless it runs (or ended without `stop()` since).
    void start();
    /// Ends the tick loop and turns the main-queue watch off.
    void stop();

private:
    asio::awaitable<void> run();
    asio::awaitable<void> tick();

    ClockService& clock_;
    SystemInformationProvider& systemInformation_;
    SessionDiagnosticsSource& source_;
    const std::vector<SoundDiagnosticsSource*> sound_;
    LogSink& log_;
    StateBroadcast<std::map<InstallationID, OverlayReadout>> readouts_;
    // Touched on the strand only.
    std::optional<Task<void>> ticking_;
    std::optional<ProcessUsageSample> previousUsage_;
};

/// The display's microphone or camera hub as a source of statistics lines: every window the hub
/// closes becomes one display-wide line. `close` is the hub's own closing of its windows.
template <class Window>
class HubStatisticsSource final : public SoundDiagnosticsSource {
public:
    using Close = std::function<asio::awaitable<std::vector<Window>>()>;
    explicit HubStatisticsSource(Close close) : close_(std::move(close)) {}
    asio::awaitable<StatisticsLines> closeSoundStatisticsWindows() override;

private:
    Close close_;
};

using MicrophoneStatisticsSource = HubStatisticsSource<DisplayMicrophoneStatistics>;
using CameraStatisticsSource = HubStatisticsSource<DisplayCameraStatistics>;

extern template class HubStatisticsSource<DisplayMicrophoneStatistics>;
extern template class HubStatisticsSource<DisplayCameraStatistics>;

} // namespace ov
