/*
 * Closes the session's sound and picture statistics windows together, sends the picture's report
 * to the computer and returns lines for the caller. The work runs on the session's strand because
 * it reads and resets session state. Sound is closed first and yields a line even when no picture
 * window closes; the report and the picture line need a live connection with a picture.
 */
#include "application/handshake/StatisticsFigures.h"
#include "application/services/DisplayStatisticsLine.h"
#include "application/session/DisplaySession.h"

namespace ov {

namespace {

/// The latency the sound waits for to stay in step with the picture: to the refresh when measured,
/// else to the enqueue.
std::optional<TimeSpan> pictureLatencyOf(const DisplayStatistics& window) {
    // With neither figure measured the result is empty, which is passed on to the devices as it
    // is.
    if (window.captureToRefresh) {
        return window.captureToRefresh->median;
    }
    if (window.captureToEnqueue) {
        return window.captureToEnqueue->median;
    }
    return std::nullopt;
}

} // namespace

asio::awaitable<StatisticsLines> DisplaySession::closeStatisticsWindows(ProcessResources resources) {
    // Captured by the work, so the session stays alive until the strand has run it.
    auto self = shared_from_this();
    return onStrand([self, resources]() -> StatisticsLines {
        StatisticsLines lines;
        const auto sound = self->devices_.closeSoundStatisticsWindow();
        std::shared_ptr<const StatisticsLine> soundLine;
        if (sound) {
            self->summary_.sound.include(*sound);
            soundLine =
                std::make_shared<const DisplayStatisticsLine>(DisplayStatisticsLine::Sound{self->computer_, *sound});
        }
        // Taken and cleared before the early return below, so a still screen noted in a window
        // without a picture is not carried into the next one.
        const bool screenStill = std::exchange(self->summary_.computerScreenStill, false);

        const auto live = self->state_.liveConnection();
        auto* connection = live ? self->find(*live) : nullptr;
        auto closed = connection && self->pictures_.hasPicture(*live)
                          ? self->pictures_.closeStatisticsWindow(
                                *live,
                                [&] {
                                    // The window is told the link both ends would agree on.
                                    const auto views = connection->handshake->linkViews();
                                    return views ? sessionLink(views->first, views->second) : LinkKind::unknown;
                                }(),
                                resources)
                          : std::nullopt;
        if (!closed) {
            if (soundLine) {
                lines.push_back(std::move(soundLine));
            }
            return lines;
        }

        // Copied here, and read for the latency below, before the window is moved into the
        // picture's line.
        self->summary_.lastStatistics = closed->window;
        // Taken only once a picture window has closed; until then the input figures stay in the
        // summary for a later call.
        auto input = std::exchange(self->summary_.inputFigures, std::nullopt);
        self->devices_.pictureLatencyMeasured(pictureLatencyOf(closed->window));
        // The sound's figures travel only with the report of the connection that carries it.
        if (self->devices_.playsSoundFrom(*live) && sound) {
            closed->report.sound = figures::soundPlaybackFigures(*sound);
        } else {
            closed->report.sound.reset();
        }
        self->send(closed->report, *live);

        // Dereferenced without a check: it relies on the window just closed for this connection,
        // which required it to have a picture.
        const auto& profile = self->pictures_.pictureStream(*live)->profile;
        // Without compressed encoding the line carries no expected frame rate, even if the profile
        // has a limit.
        const std::optional<FrameRate> expected =
            profile.encoding.compressedEncoding() ? profile.frameRateLimit() : std::nullopt;
        DisplayStatisticsLine::Picture line{self->computer_,        std::move(closed->window), expected,
                                            std::move(closed->tiles), std::move(input),          screenStill};
        lines.push_back(std::make_shared<const DisplayStatisticsLine>(std::move(line)));
        if (soundLine) {
            lines.push_back(std::move(soundLine));
        }
        return lines;
    });
}

} // namespace ov
