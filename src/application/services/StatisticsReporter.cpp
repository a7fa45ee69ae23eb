/*
 * Drives the periodic closing of statistics windows and turns the results into log lines and
 * overlay readouts. run() takes a baseline usage sample, then sleeps to a deadline and awaits
 * tick(), which gathers lines from the sessions and then from the sound sources, logs them and
 * publishes one map of readouts. start() and stop() only post to the strand, where the task handle
 * and the previous sample are kept. HubStatisticsSource adapts a hub's own closing function to the
 * line type that tick() gathers.
 */
#include "application/services/StatisticsReporter.h"

#include "application/services/DisplayStatisticsLine.h"

#include "core/statistics/StatisticsFormat.h"

#include <asio/this_coro.hpp>

#include <algorithm>

namespace ov {

// The readouts begin as an empty map, which is what a follower receives if it subscribes before
// the first tick.
StatisticsReporter::StatisticsReporter(const asio::any_io_executor& executor, ClockService& clock,
                                       SystemInformationProvider& systemInformation, SessionDiagnosticsSource& source,
                                       std::vector<SoundDiagnosticsSource*> sound, LogSink& log)
    : Actor(executor), clock_(clock), systemInformation_(systemInformation), source_(source), sound_(std::move(sound)),
      log_(log), readouts_({}) {
    start();
}

StatisticsReporter::~StatisticsReporter() {
    // The loop refers to the reporter: it must not outlive it. Cancelling reaches the loop on the
    // strand; the owner destroys the reporter only once the executor no longer runs its work, as for
    // every actor.
    if (ticking_) {
        ticking_->cancel();
    }
}

void StatisticsReporter::start() {
    post([this] {
        if (ticking_) {
            return;
        }
        ticking_ = spawn([this]() -> asio::awaitable<void> { co_await run(); });
    });
}

void StatisticsReporter::stop() {
    post([this] {
        if (ticking_) {
            ticking_->cancel();
            // Clearing the handle is what lets a later start() spawn a new loop; a loop that ended
            // by itself leaves it set.
            ticking_.reset();
        }
        systemInformation_.watchMainQueue(false);
    });
}

asio::awaitable<void> StatisticsReporter::run() {
    // The baseline for the first tick, so that its figures cover only the time since the loop
    // began.
    previousUsage_ = co_await systemInformation_.processUsage();
    MonotonicInstant deadline = clock_.now() + StatisticsReporting::interval;
    for (;;) {
        const auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) {
            co_return;
        }
        try {
            co_await clock_.sleep(deadline);
        } catch (const std::exception&) {
            co_return;
        }
        co_await tick();
        deadline = deadline + StatisticsReporting::interval;
        const MonotonicInstant now = clock_.now();
        // With a 5 s interval and a deadline of 10 s, a tick ending at 12 s leaves the next
        // deadline at 15 s; one ending at 16 s has missed it, so the next is 21 s.
        if (now >= deadline) {
            deadline = now + StatisticsReporting::interval;
        }
    }
}

asio::awaitable<void> StatisticsReporter::tick() {
    const ProcessUsageSample sample = co_await systemInformation_.processUsage();
    ProcessResources resources;
    if (previousUsage_) {
        resources = ProcessResources::between(*previousUsage_, sample);
    } else {
        resources.residentMemory = sample.residentMemory;
        resources.mainQueueLateness = sample.mainQueueLateness;
    }
    previousUsage_ = sample;

    StatisticsLines lines = co_await source_.closeStatisticsWindows(clock_.now(), resources);
    for (auto* sound : sound_) {
        auto more = co_await sound->closeSoundStatisticsWindows();
        lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }

    // Read after the waits above: stop() may have run on the strand meanwhile, and a tick
    // finishing late must not turn the watch on again.
    const auto state = co_await asio::this_coro::cancellation_state;
    const bool active = std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line && !line->isIdle(); });
    systemInformation_.watchMainQueue(active && state.cancelled() == asio::cancellation_type::none);

    // Built afresh on each tick, so a computer without a readout this time drops out of the
    // published map. If two lines name the same computer, the later one wins.
    std::map<InstallationID, OverlayReadout> readouts;
    for (const auto& line : lines) {
        if (!line) {
            continue;
        }
        log_.info(LogCategory::statistics, line->logLine());
        const auto peer = line->peer();
        if (auto readout = line->overlayReadout(); readout && peer) {
            readouts[*peer] = std::move(*readout);
        }
    }
    readouts_.publish(std::move(readouts));
}

template <class Window>
asio::awaitable<StatisticsLines> HubStatisticsSource<Window>::closeSoundStatisticsWindows() {
    StatisticsLines lines;
    if (!close_) {
        co_return lines;
    }
    auto windows = co_await close_();
    for (auto& window : windows) {
        // The window type picks the kind of line at compile time; a type other than the
        // microphone's is taken as the camera's.
        if constexpr (std::is_same_v<Window, DisplayMicrophoneStatistics>) {
            lines.push_back(std::make_shared<DisplayStatisticsLine>(DisplayStatisticsLine::Microphone{std::move(window)}));
        } else {
            lines.push_back(std::make_shared<DisplayStatisticsLine>(DisplayStatisticsLine::Camera{std::move(window)}));
        }
    }
    co_return lines;
}

// The header declares these two instantiations extern and the member is defined here, so another
// window type needs its own pair of declarations.
template class HubStatisticsSource<DisplayMicrophoneStatistics>;
template class HubStatisticsSource<DisplayCameraStatistics>;

} // namespace ov
