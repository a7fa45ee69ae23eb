/*
 * Works out how much of a link file content may use beside the picture, and whether the picture
 * suffered for it. pictureOf() reduces a stream profile to a bit rate or a frame size, and
 * ceiling() subtracts that from a share of the link. Separately, pressure() compares one beat's
 * figures with those of a calm beat. Nothing here keeps state between calls.
 */
#include "computer/core/files/FileTransferBudget.h"

#include "core/session/ConnectionLiveness.h"
#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

FileBeatFigures FileBeatFigures::from(const FrameTally& tally) noexcept {
    return {tally.framesAdmitted(), tally.admittedAfterWaiting, tally.lostWaitingForLink, tally.linkBusySkips};
}

std::optional<FileTransferPressure> FileBeatFigures::pressure(const std::optional<FileBeatFigures>& baseline) const noexcept {
    if (lostWaitingForLink > 0) {
        return FileTransferPressure::framesLost;
    }
    if (!baseline) {
        return std::nullopt;
    }
    if (linkBusySkips > baseline->linkBusySkips) {
        return FileTransferPressure::linkBusySkips;
    }
    // The share makes beats of different length comparable: with 3 of 60 frames waiting in the
    // calm beat, up to 10% is tolerated, so 7 of 60 is strain.
    const auto waitedShare = [](const FileBeatFigures& f) {
        return f.framesAdmitted <= 0 ? 0.0 : static_cast<double>(f.framesWaited) / static_cast<double>(f.framesAdmitted);
    };
    const double share = waitedShare(*this);
    const double allowed = baseline->framesAdmitted <= 0 ? FileTransferLimits::waitedShareMargin
                                                         : waitedShare(*baseline) + FileTransferLimits::waitedShareMargin;
    if (share > allowed) {
        return FileTransferPressure::framesWaited;
    }
    return std::nullopt;
}

BitRate FileTransferBudget::ceiling(std::int64_t rawFrames) const noexcept {
    BitRate linkRate = link == LinkKind::thunderbolt ? FileTransferLimits::unmeasuredThunderbolt
                                                     : FileTransferLimits::unmeasuredNetwork;
    if (measuredRate) {
        linkRate = *measuredRate;
    }
    // An unmeasured network link gives 70 Mbit/s here; a 20 Mbit/s compressed picture leaves 50,
    // while a 65 Mbit/s one leaves 5, which the floor lifts to 8.
    const std::int64_t shared =
        saturatingInt64(static_cast<double>(linkRate.bitsPerSecond()) * FileTransferLimits::linkShare);
    std::int64_t pictureRate = picture.compressedRate.bitsPerSecond();
    if (picture.raw) {
        const double bits = static_cast<double>(std::max<std::int64_t>(rawFrames, 0)) *
                            static_cast<double>(picture.frameBits);
        // Frames counted over one beat become a rate by dividing by the beat's length.
        pictureRate = saturatingInt64(bits / ConnectionLiveness::beatInterval.seconds());
    }
    BitRate ceiling = std::max(BitRate(subtractingSaturating(shared, pictureRate)), FileTransferLimits::floor);
    if (picture.raw) {
        ceiling = std::min(ceiling, FileTransferLimits::besideRaw);
    }
    return ceiling;
}

FileTransferBudget::Picture FileTransferBudget::pictureOf(const StreamProfile& profile) noexcept {
    if (const CompressedEncoding* compressed = profile.encoding.compressedEncoding()) {
        return Picture::compressed(compressed->averageBitRate);
    }
    const PixelSize raster = profile.raster;
    const std::int64_t pixels = raster.isEmpty() ? 0 : multiplyingSaturating(raster.width, raster.height);
    return Picture::uncompressed(multiplyingSaturating(pixels, bitsPerPixel(profile.pixelLayout())));
}

} // namespace ov
