/*
 * Fits a delivered camera size into an encodable raster with its bit rate and compression
 * settings, and decides frame by frame what one listener gets. admit runs when a frame is ready
 * and completed when the send in flight ends; both work on the same unlocked flags, so calls for
 * one listener must not overlap. The statistics window counts events until close hands the counts
 * out and starts afresh.
 */
#include "core/camera/CameraProfile.h"

#include "core/statistics/StatisticsFormat.h"
#include "core/time/Saturating.h"

#include <cmath>
#include <fmt/format.h>

namespace ov {

PixelSize CameraProfile::encodable(PixelSize delivered) noexcept {
    constexpr double fullHD = 1920.0 * 1080.0;
    const std::int64_t pixels = delivered.pixelCount();
    // The limit is on area, hence the square root: 3840 × 2160 has four times the allowed pixels,
    // so each side is halved to 1920 × 1080. A very wide raster may therefore keep a side above
    // 1920. An empty size takes scale 1, which keeps zero out of the division.
    const double scale = delivered.isEmpty() || pixels <= 2'073'600 ? 1.0 : std::sqrt(fullHD / static_cast<double>(pixels));
    const auto side = [&](std::int64_t length) {
        // Truncation toward zero of a finite, in-range product.
        std::int64_t scaled = static_cast<std::int64_t>(std::trunc(static_cast<double>(length) * scale));
        // Odd lengths go down to the even number below, 1081 to 1080, while 0, 1 and 2 all become
        // 2, so even an empty size yields a usable raster.
        if (scaled < 3) {
            return std::int64_t{2};
        }
        return scaled - scaled % 2;
    };
    return {side(delivered.width), side(delivered.height)};
}

BitRate CameraProfile::averageBitRate() const noexcept {
    const std::int64_t pixels = raster.pixelCount();
    // Comparing pixel counts gives a portrait 1080 × 1920 the same rate as 1920 × 1080; a raster
    // just below a threshold takes the next lower rate.
    if (pixels >= 1920 * 1080) {
        return bitRates[0];
    }
    if (pixels >= 1280 * 720) {
        return bitRates[1];
    }
    return bitRates[2];
}

CompressionTarget CameraProfile::compressionTarget() const {
    return CompressionTarget::make(raster, colourTags,
                                   StreamEncoding::compressed(CompressedEncoding{CompressedCodec::h264, averageBitRate(),
                                                                                 FrameRate(30), true, std::nullopt}),
                                   true, sourceRaster, std::nullopt);
}

CameraListenerAdmission::Decision CameraListenerAdmission::admit(bool standsAlone) noexcept {
    // While waiting, dependent frames are refused without touching the other flags. The first
    // stand-alone frame ends the wait and then passes through the cases below like any other.
    if (awaitsStandAlone) {
        if (!standsAlone) {
            return Decision::ignore;
        }
        awaitsStandAlone = false;
    }
    if (!isSending) {
        isSending = true;
        return Decision::send;
    }
    if (hasWaiting) {
        // A stand-alone frame needs no earlier one, so it can take the place of whatever is
        // waiting without breaking the sequence.
        if (standsAlone) {
            waitingStandsAlone = true;
            return Decision::replaceWaiting;
        }
        // Both the waiting frame and this dependent one are given up, which leaves a gap that only
        // a stand-alone frame can bridge.
        hasWaiting = false;
        awaitsStandAlone = true;
        return Decision::skipWaiting;
    }
    hasWaiting = true;
    waitingStandsAlone = standsAlone;
    return Decision::hold;
}

CameraListenerAdmission::Completion CameraListenerAdmission::completed(bool delivered) noexcept {
    if (!isSending) {
        return Completion::idle;
    }
    // Later dependent frames could build on the lost one, so they are held off from here on.
    if (!delivered) {
        awaitsStandAlone = true;
    }
    if (hasWaiting) {
        hasWaiting = false;
        // isSending stays true when the waiting frame goes out, so the caller owes another
        // completed call for it. A stand-alone frame also lifts the wait, even one set just above.
        if (waitingStandsAlone) {
            awaitsStandAlone = false;
            return Completion::sendWaiting;
        }
        if (delivered) {
            return Completion::sendWaiting;
        }
        // The waiting frame depended on the one that was lost; awaitsStandAlone remains set, so
        // the next dependent frame is ignored.
        isSending = false;
        return Completion::skipWaiting;
    }
    isSending = false;
    return Completion::idle;
}

std::vector<StatisticsField> DisplayCameraStatistics::logFields() const {
    const auto whole = [](std::int64_t value) { return fmt::format("{}", value); };
    return {{"role", "display"},
            {"stream", "camera"},
            {"period_s", StatisticsFormat::oneDecimal(period.seconds())},
            {"listeners", whole(listeners)},
            {"captured", whole(captured)},
            {"encoded", whole(encoded)},
            {"sent", whole(sent)},
            {"skipped", whole(skipped)},
            {"stand_alone", whole(standAlone)}};
}

void DisplayCameraWindow::record(Event event) noexcept {
    const auto add = [](std::int64_t& counter) { counter = addingSaturating(counter, std::int64_t{1}); };
    switch (event) {
    case Event::encodedStandAlone:
        add(counts.encoded);
        add(counts.standAlone);
        break;
    case Event::encodedDependent: add(counts.encoded); break;
    case Event::captured: add(counts.captured); break;
    case Event::sent: add(counts.sent); break;
    case Event::skipped: add(counts.skipped); break;
    }
}

DisplayCameraStatistics DisplayCameraWindow::close(MonotonicInstant now, std::int64_t listeners) noexcept {
    // The counts are copied before they are reset, and the new window opens at the same instant,
    // so consecutive periods join without gap or overlap.
    DisplayCameraStatistics closed = counts;
    closed.period = now - openedAt;
    closed.listeners = listeners;
    counts = DisplayCameraStatistics{};
    openedAt = now;
    return closed;
}

} // namespace ov
