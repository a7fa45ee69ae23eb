#pragma once

#include "core/common/HashCombine.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ov::computer {

/// A finished screen recording.
struct RecordingResult {
    static constexpr TimeSpan discardQuestionLength{10'000'000'000};

    std::filesystem::path fileURL;
    TimeSpan duration;
    std::int64_t byteCount = 0;
    /// What went wrong; none on success.
    std::optional<std::string> failure;

    /// A longer recording is not thrown away without asking.
    bool asksBeforeDiscarding() const noexcept { return duration > discardQuestionLength; }

    friend bool operator==(const RecordingResult&, const RecordingResult&) = default;
};

/// The trimming timeline under a finished recording: times and horizontal positions, with half a
/// handle free at each end, and which part a click hits (the handles win over the playhead).
struct RecordingTimeline {
    static constexpr double handleWidth = 8.0;
    static constexpr double playheadReach = 4.0;

    enum class Part : std::uint8_t { start, end, playhead, track };

    double width = 0;
    TimeSpan length;

    double x(TimeSpan time) const noexcept;
    TimeSpan time(double x) const noexcept;
    Part part(double x, TimeSpan rangeStart, TimeSpan rangeEnd, TimeSpan playhead) const noexcept;

    friend bool operator==(const RecordingTimeline&, const RecordingTimeline&) = default;
};

} // namespace ov::computer
