#pragma once

#include "core/concurrency/LockedValue.h"
#include "ports/frame/FramePath.h"
#include "video/raw/StridedPlaneCopy.h"
#include "video/surface/DisplaySurface.h"
#include "video/surface/RawPictureGeometry.h"
#include "wire/media/FrameContent.h"

#include <cstdint>
#include <memory>

namespace ov::video {

/// The body sink a raw frame assembler lends for one frame: it keeps the frame's surface locked for
/// writing and copies each chunk of a plane straight into it, row by row with the surface's own
/// strides. The body must arrive whole and in order (section 0, then section 1, no gaps, no
/// overruns); anything else marks the frame corrupt and the rest is ignored.
///
/// Promises: every body byte is copied at most once (not at all when it was read into its place)
/// and never outside the surface's planes; the surface is unlocked exactly once (at the first close, or when the sink goes away); writes and
/// closes from different threads are serialised, so a close never unlocks mid-copy.
class SurfaceBodySink final : public FrameBodySink {
public:
    /// The sink for one frame; none when the surface cannot take the picture or cannot be locked.
    static std::unique_ptr<SurfaceBodySink> make(std::shared_ptr<DisplaySurface> surface, const RawPictureGeometry& geometry,
                                                 const wire::RawPicture& picture);
    ~SurfaceBodySink() override;

    /// Opens this sink for another frame, closing it first when still open; reusing one sink per
    /// frame keeps the steady state free of allocations. False, and the sink stays closed, when
    /// the surface cannot take the picture or cannot be locked.
    bool reopen(std::shared_ptr<DisplaySurface> surface, const RawPictureGeometry& geometry, const wire::RawPicture& picture);

    void write(const wire::FrameBodyChunk& chunk) override;
    /// The surface's own plane memory for the next bytes of a plane, where the wire's rows and the
    /// surface's have the same stride; none otherwise, or when those are not the bytes this sink
    /// expects next in that plane (the chroma plane may be lent while the luma is still arriving).
    FrameBodyDestination destinationFor(int section, std::size_t offset, std::size_t length) override;
    /// Unlocks the surface (once) and answers whether the body arrived complete and intact.
    bool close();

    const StridedPlaneCopy& primary() const noexcept { return primary_; }
    const StridedPlaneCopy& secondary() const noexcept { return secondary_; }

    struct Private {};
    explicit SurfaceBodySink(Private) {}

private:
    struct Progress {
        std::int64_t primaryReceived = 0;
        std::int64_t secondaryReceived = 0;
        bool isOpen = false;
        bool hasFrame = false;
        bool isCorrupt = false;
    };
    bool isComplete(const Progress& progress) const noexcept;

    // Written only under the progress lock, so a late write never sees half a reopen.
    std::shared_ptr<DisplaySurface> surface_;
    bool isPlanar_ = false;
    StridedPlaneCopy primary_{0, 0, 0, 0};
    StridedPlaneCopy secondary_{0, 0, 0, 0};
    LockedValue<Progress> progress_{Progress{}};
};

} // namespace ov::video
