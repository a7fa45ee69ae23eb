#pragma once

#include "ports/frame/FrameLease.h"
#include "ports/frame/PixelBuffer.h"
#include "rendering/geometry/ViewRect.h"
#include "rendering/picture/PictureFeed.h"
#include "rendering/surface/BgraImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ov::rendering {

/// Whether a pixel buffer's planes hold what its size and layout promise, so that drawing it never
/// reads past its memory. BGRA: one plane of at least 4 × width bytes a row; NV12: a luma plane and
/// an interleaved chroma plane of half the rows, rounded up.
bool isDrawable(const PixelBuffer& buffer) noexcept;

/// A layer that shows pictures aspect-fit in its frame, fed like the platform's sample-buffer layer.
/// It takes decoded pictures only: compressed data or a picture it cannot draw fails the layer
/// until the next flush.
class PictureLayer final : public PictureFeed {
public:
    explicit PictureLayer(std::function<void()> changed) : changed_(std::move(changed)) {}

    std::optional<PresenterRecovery> recoveryNeeded() const override;
    std::optional<std::string> failureDescription() const override { return failure_; }
    void enqueue(const DisplaySample& sample) override;
    void flush(bool removingImage) override;

    /// Shows a picture directly (the whole-picture overlay); none removes it.
    void show(std::shared_ptr<PixelBuffer> picture);

    const std::shared_ptr<PixelBuffer>& picture() const noexcept { return picture_; }
    std::uint64_t pictureRevision() const noexcept { return revision_; }
    ViewRect frame;
    bool hidden = false;

private:
    std::function<void()> changed_;
    std::shared_ptr<PixelBuffer> picture_;
    std::uint64_t revision_ = 0;
    std::optional<std::string> failure_;
};

/// The layers of one video surface, from the bottom: the picture, the overlay (regions in a
/// container framed to the picture, or one whole picture) and the cursor. A plain scene that the
/// surface's view draws, with the OpenGL widget on screen or into memory for tests. Main thread.
class SurfaceLayers {
public:
    struct OverlayRegionLayer {
        ViewRect frame;  ///< in the container's coordinates
        std::shared_ptr<FrameLease> lease;
    };
    struct OverlayContainer {
        ViewRect frame;
        std::map<std::int64_t, OverlayRegionLayer> regions;
    };
    struct CursorLayer {
        bool hidden = true;
        ViewRect frame;
        std::shared_ptr<const BgraImage> image;
    };

    SurfaceLayers();
    SurfaceLayers(const SurfaceLayers&) = delete;
    SurfaceLayers& operator=(const SurfaceLayers&) = delete;

    PictureLayer picture;
    std::optional<OverlayContainer> overlay;
    std::unique_ptr<PictureLayer> wholePicture;
    CursorLayer cursor;

    /// Called after every change so that the view draws again.
    std::function<void()> changed;
    void markChanged() {
        if (changed) {
            changed();
        }
    }
};

} // namespace ov::rendering
