#pragma once

#include "core/peer/ProcessorArchitecture.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <vector>

namespace ov::computer {

/// The encoding of a screen recording to video: even dimensions no wider than 3840, 60 frames a
/// second on the newer processors and 30 on the older, and a bit rate from the pixel rate with a cap.
struct RecordingPlan {
    static constexpr std::int64_t maximumWidth = 3840;
    static constexpr std::int64_t maximumBitRate = 40'000'000;
    static constexpr double bitsPerPixel = 0.12;
    static constexpr TimeSpan keyFrameInterval{1'000'000'000};

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t framesPerSecond = 0;
    std::int64_t bitRate = 0;

    static RecordingPlan of(std::int64_t pixelWidth, std::int64_t pixelHeight, ProcessorArchitecture architecture) noexcept;

    friend bool operator==(const RecordingPlan&, const RecordingPlan&) = default;
};

/// The size and frame times of an animated GIF made from a recording, at most 30 seconds long.
struct GifPlan {
    static constexpr std::int64_t framesPerSecond = 15;
    static constexpr std::int64_t maximumWidth = 1280;
    static constexpr TimeSpan maximumLength{30'000'000'000};

    std::int64_t width = 0;
    std::int64_t height = 0;

    static GifPlan of(std::int64_t videoWidth, std::int64_t videoHeight) noexcept;
    static bool allows(TimeSpan length) noexcept { return length <= maximumLength; }
    /// At least one time; a range longer than a GIF allows gives at most its frames.
    static std::vector<TimeSpan> frameTimes(TimeSpan lower, TimeSpan upper);

    friend bool operator==(const GifPlan&, const GifPlan&) = default;
};

/// The recording time as shown: counting up for video, down to 0 for a GIF.
TimeSpan shownTime(ScreenRecordingFormat format, TimeSpan elapsed) noexcept;
/// A GIF recording stops at its length limit.
bool isFull(ScreenRecordingFormat format, TimeSpan elapsed) noexcept;

enum class ScreenRecordingAudio : std::uint8_t { none, microphone, computerSound, both };

/// A GIF carries no sound.
ScreenRecordingAudio recordingAudio(bool microphone, bool computerSound, ScreenRecordingFormat format) noexcept;
constexpr bool includesMicrophone(ScreenRecordingAudio audio) noexcept {
    return audio == ScreenRecordingAudio::microphone || audio == ScreenRecordingAudio::both;
}

} // namespace ov::computer
