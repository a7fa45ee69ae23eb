/*
 * Passes pictures through the gate to the feed, and answers a feed failure with a warning, a flush
 * that keeps the image and a call of the recovery handler. Failures are noticed in two ways, by
 * the check before each picture and by the feed's callbacks; both leave the gate waiting for a
 * stand-alone picture.
 */
#include "rendering/picture/PictureLayerDriver.h"

namespace ov::rendering {

PictureLayerDriver::PictureLayerDriver(PictureFeed& feed, ClockService& clock, LogSink& log, MainScheduler& main)
    : feed_(feed), clock_(clock), warnings_(log, LogCategory::rendering, clock, main) {
    feed_.decodeFailed = [this](std::optional<std::string> detail) { feedDecodeFailed(detail); };
    feed_.flushRequirementChanged = [this] { feedFlushRequirementChanged(); };
}

// Clears the callbacks, which hold `this`, so a feed that lives on cannot call into a destroyed
// driver.
PictureLayerDriver::~PictureLayerDriver() {
    feed_.decodeFailed = nullptr;
    feed_.flushRequirementChanged = nullptr;
}

std::optional<MonotonicInstant> PictureLayerDriver::show(const DisplaySample& sample) {
    if (isClosed_) {
        return std::nullopt;
    }
    // Comes before the gate, because the flush makes the gate wait: the picture at hand is then
    // shown only if it stands alone.
    if (const auto recovery = feed_.recoveryNeeded()) {
        flushAfterFailure(*recovery, feed_.failureDescription());
        if (recoveryHandler) {
            recoveryHandler(*recovery);
        }
    }
    const auto step = gate_.admit(sample.codec, sample.standsAlone, sample.beginsNewFormat);
    if (step.flushRemovingImage) {
        feed_.flush(*step.flushRemovingImage);
    }
    if (!step.admits) {
        return std::nullopt;
    }
    // Our layer has no display-time queue: every sample it takes is shown at the next draw, which
    // is what the display-immediately mark asks of the platform's layer.
    enqueueFailed_ = false;
    // The feed may call decodeFailed from inside this call; feedDecodeFailed then sets the flag
    // cleared just above.
    feed_.enqueue(sample);
    if (enqueueFailed_) {
        return std::nullopt;  // the layer refused it at once: it is not on screen
    }
    const MonotonicInstant enqueuedAt = clock_.now();
    if (!pictureSize_ || *pictureSize_ != sample.pictureSize) {
        pictureSize_ = sample.pictureSize;
        if (pictureSizeDidChange) {
            pictureSizeDidChange(sample.pictureSize);
        }
    }
    return enqueuedAt;
}

void PictureLayerDriver::flush(bool removingPicture) {
    if (isClosed_) {
        return;
    }
    feed_.flush(removingPicture);
    gate_.awaitsStandAloneSample = true;
    if (removingPicture) {
        // With shownCodec forgotten, the next new format asks for a removing flush even when its
        // codec is the same.
        gate_.shownCodec.reset();
    }
}

void PictureLayerDriver::close() {
    if (isClosed_) {
        return;
    }
    isClosed_ = true;
    // Detached before the last flush, so nothing the feed reports during it reaches the driver.
    feed_.decodeFailed = nullptr;
    feed_.flushRequirementChanged = nullptr;
    feed_.flush(true);
}

void PictureLayerDriver::flushAfterFailure(PresenterRecovery recovery, const std::optional<std::string>& detail) {
    std::string text = recovery == PresenterRecovery::layerFailed ? "The picture layer failed"
                                                                  : "The picture layer asked for a flush";
    if (detail) {
        text += ": " + *detail;
    }
    warnings_.record(std::move(text));
    feed_.flush(false);
    gate_.awaitsStandAloneSample = true;
}

void PictureLayerDriver::feedDecodeFailed(const std::optional<std::string>& detail) {
    enqueueFailed_ = true;
    // While the gate waits, further reports bring no second warning, flush or recovery call; they
    // count again once show has admitted a picture.
    if (isClosed_ || gate_.awaitsStandAloneSample) {
        return;
    }
    flushAfterFailure(PresenterRecovery::layerFailed, detail ? detail : feed_.failureDescription());
    if (recoveryHandler) {
        recoveryHandler(PresenterRecovery::layerFailed);
    }
}

void PictureLayerDriver::feedFlushRequirementChanged() {
    if (isClosed_ || gate_.awaitsStandAloneSample) {
        return;
    }
    // The callback only says that the need changed, so the feed is asked which way; a failed layer
    // is left to the check in show.
    if (feed_.recoveryNeeded() == PresenterRecovery::flushRequiredToResume) {
        flushAfterFailure(PresenterRecovery::flushRequiredToResume, std::nullopt);
        if (recoveryHandler) {
            recoveryHandler(PresenterRecovery::flushRequiredToResume);
        }
    }
}

} // namespace ov::rendering
