/*
 * Defines the value types for sending camera pictures: the stream's profile, a limit on
 * stand-alone frames, each listener's send state and the periodic counters. They hold plain state
 * and do no sending or timing themselves: callers pass in instants and act on the returned
 * decisions. Asking the limit and recording a frame are separate steps, whereas admitting a frame
 * changes the listener's state at once.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/format/ColourTags.h"
#include "core/statistics/StatisticsField.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The camera stream as encoded: the raster sent and the raster the camera delivers.
struct CameraProfile {
    // Ordered from the largest raster to the smallest; averageBitRate picks by index, so the order
    // matters.
    static constexpr std::array<BitRate, 3> bitRates{BitRate(6'000'000), BitRate(3'000'000), BitRate(1'000'000)};
    static constexpr ColourTags colourTags{ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt709};

    PixelSize raster;
    PixelSize sourceRaster;

    // The raster is taken as it is, without the fitting that delivered applies.
    static CameraProfile sending(PixelSize raster) { return {raster, raster}; }
    static CameraProfile delivered(PixelSize delivered) { return {encodable(delivered), delivered}; }
    /// Scales a delivered raster down to at most 1920 × 1080 pixels' worth, sides even and at least 2.
    static PixelSize encodable(PixelSize delivered) noexcept;

    BitRate averageBitRate() const noexcept;
    CompressionTarget compressionTarget() const;

    bool operator==(const CameraProfile&) const = default;
};

/// At most two stand-alone frames in any one second.
struct CameraStandAloneLimit {
    static constexpr std::int64_t framesPerWindow = 2;
    static constexpr TimeSpan window = TimeSpan::seconds(std::int64_t{1});

    // Keeping two instants is what makes the limit two: a third frame is measured against the
    // older of them. Both are empty at first, so the first two frames pass.
    std::optional<MonotonicInstant> last;
    std::optional<MonotonicInstant> beforeLast;

    // With frames recorded at 0.0 s and 0.4 s, a frame at 0.9 s is refused and one at 1.0 s
    // allowed. Asking records nothing.
    bool allows(MonotonicInstant now) const noexcept { return !beforeLast || now - *beforeLast >= window; }
    void record(MonotonicInstant now) noexcept {
        // The shift must come first, or both fields would hold the new instant.
        beforeLast = last;
        last = now;
    }
    bool operator==(const CameraStandAloneLimit&) const = default;
};

/// Per listening computer: one frame in flight, at most one waiting, and after a skip only a
/// stand-alone frame may follow.
struct CameraListenerAdmission {
    // Tells the caller what to do with the frame: send it now, keep it as the waiting one, keep it
    // in place of the waiting one, drop it along with the waiting one, or drop it alone.
    enum class Decision { send, hold, replaceWaiting, skipWaiting, ignore };
    // After sendWaiting the listener is still sending; after the other two it is free for the next
    // admitted frame.
    enum class Completion { idle, sendWaiting, skipWaiting };

    bool isSending = false;
    bool hasWaiting = false;
    bool awaitsStandAlone = false;
    // Has meaning only while hasWaiting is true; it is not cleared afterwards, yet still counts in
    // the comparison of two states.
    bool waitingStandsAlone = false;

    Decision admit(bool standsAlone) noexcept;
    Completion completed(bool delivered) noexcept;
    // Affects frames admitted from now on; one already in flight or waiting stays as it is.
    void requireStandAlone() noexcept { awaitsStandAlone = true; }

    bool operator==(const CameraListenerAdmission&) const = default;
};

/// One period's camera counters.
struct DisplayCameraStatistics {
    // The period and the listeners keep their defaults while a window is running and are filled in
    // by its close.
    TimeSpan period;
    std::int64_t listeners = 0;
    std::int64_t captured = 0;
    std::int64_t encoded = 0;
    std::int64_t sent = 0;
    std::int64_t skipped = 0;
    // A part of encoded, not an addition to it: a stand-alone frame raises both counters.
    std::int64_t standAlone = 0;

    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    bool operator==(const DisplayCameraStatistics&) const = default;
};

struct DisplayCameraWindow {
    enum class Event { encodedStandAlone, encodedDependent, captured, sent, skipped };

    MonotonicInstant openedAt;
    DisplayCameraStatistics counts;

    explicit DisplayCameraWindow(MonotonicInstant opened) : openedAt(opened) {}
    void record(Event event) noexcept;
    DisplayCameraStatistics close(MonotonicInstant now, std::int64_t listeners) noexcept;

    bool operator==(const DisplayCameraWindow&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::CameraProfile> {
    std::size_t operator()(const ov::CameraProfile& p) const noexcept { return ov::hashValues(p.raster, p.sourceRaster); }
};
template <>
struct std::hash<ov::DisplayCameraStatistics> {
    std::size_t operator()(const ov::DisplayCameraStatistics& s) const noexcept {
        return ov::hashValues(s.period, s.listeners, s.captured, s.encoded, s.sent, s.skipped, s.standAlone);
    }
};
