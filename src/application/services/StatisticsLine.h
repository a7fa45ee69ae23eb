#pragma once

#include "core/identity/Identifier.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/ProcessResources.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/MonotonicInstant.h"
#include "ports/system/Diagnostics.h"
#include "wire/control/PercentileSummary.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One closed statistics window: whose it is, whether it saw activity, its figures as one text of
/// key=value items, and what the statistics overlay shows for it.
class StatisticsLine {
public:
    virtual ~StatisticsLine() = default;

    /// The computer the line belongs to; none for display-wide lines.
    virtual std::optional<InstallationID> peer() const = 0;
    virtual bool isIdle() const = 0;
    virtual std::string fieldsLine() const = 0;
    virtual std::optional<OverlayReadout> overlayReadout() const { return std::nullopt; }

    /// The text logged for the line: a computer's line begins with "peer=" and its identifier.
    std::string logLine() const {
        const auto computer = peer();
        if (!computer) {
            return fieldsLine();
        }
        return StatisticsField::line({{"peer", computer->uuidString()}}) + " " + fieldsLine();
    }
};

using StatisticsLines = std::vector<std::shared_ptr<const StatisticsLine>>;

/// The display's sessions, as the statistics reporter and the diagnostics collector reach them.
class SessionDiagnosticsSource {
public:
    virtual ~SessionDiagnosticsSource() = default;
    /// Closes every session's open statistics windows, handing them the process figures of the
    /// period, and returns their lines.
    virtual asio::awaitable<StatisticsLines> closeStatisticsWindows(MonotonicInstant at, ProcessResources resources) = 0;
    virtual asio::awaitable<std::vector<DiagnosticsPeer>> diagnosticsPeers() = 0;
    virtual asio::awaitable<std::optional<SpeedTestResult>> lastSpeedTest() = 0;
};

/// A display-wide sound service (the microphone or the camera hub) with a statistics window.
class SoundDiagnosticsSource {
public:
    virtual ~SoundDiagnosticsSource() = default;
    virtual asio::awaitable<StatisticsLines> closeSoundStatisticsWindows() = 0;
};

/// The computer's input-posting latency, carried in microseconds, as a latency summary.
inline LatencySummary latencySummary(const wire::PercentileSummary& summary) noexcept {
    return {TimeSpan::microseconds(summary.median), TimeSpan::microseconds(summary.p95)};
}

} // namespace ov
