#pragma once

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "rendering/picture/PictureFeed.h"
#include "rendering/picture/PictureGate.h"
#include "rendering/picture/ThrottledWarning.h"

#include <functional>
#include <memory>
#include <optional>

namespace ov::rendering {

/// The only code that feeds a surface's picture layer: it shows each picture the refresh hand-off
/// lets through, refuses pictures that cannot decode on their own after a flush or a format change,
/// flushes the layer when it failed or asked for it (keeping the last image), reports the recovery
/// the pipeline owes once per failure, and tells its surface when the picture size changes. Main
/// thread only.
class PictureLayerDriver {
public:
    PictureLayerDriver(PictureFeed& feed, ClockService& clock, LogSink& log, MainScheduler& main);
    ~PictureLayerDriver();
    PictureLayerDriver(const PictureLayerDriver&) = delete;
    PictureLayerDriver& operator=(const PictureLayerDriver&) = delete;

    /// The clock reading right after the picture was enqueued; none when nothing was.
    std::optional<MonotonicInstant> show(const DisplaySample& sample);
    void flush(bool removingPicture);
    void close();

    std::function<void(PixelSize)> pictureSizeDidChange;
    std::function<void(PresenterRecovery)> recoveryHandler;

    const PictureGate& gate() const noexcept { return gate_; }
    bool isClosed() const noexcept { return isClosed_; }

private:
    void flushAfterFailure(PresenterRecovery recovery, const std::optional<std::string>& detail);
    void feedDecodeFailed(const std::optional<std::string>& detail);
    void feedFlushRequirementChanged();

    PictureFeed& feed_;
    ClockService& clock_;
    ThrottledWarning warnings_;
    PictureGate gate_;
    std::optional<PixelSize> pictureSize_;
    bool isClosed_ = false;
    bool enqueueFailed_ = false;
};

} // namespace ov::rendering
