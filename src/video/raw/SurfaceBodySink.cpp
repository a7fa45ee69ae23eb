/*
 * Fills a locked surface with one raw frame's body and reports at close whether all of it arrived.
 * A frame starts with a reopen, which locks the surface and resets the progress; then each run of
 * bytes is either lent a place in the surface and read there, or copied from its chunk. Both ways
 * end in a write, the only step that advances the progress. The progress lock guards the surface
 * pointer and the plane layouts as well as the counts.
 */
#include "video/raw/SurfaceBodySink.h"

#include "wire/framing/MessageReader.h"

#include <algorithm>
#include <cstdint>

namespace ov::video {

std::unique_ptr<SurfaceBodySink> SurfaceBodySink::make(std::shared_ptr<DisplaySurface> surface,
                                                       const RawPictureGeometry& geometry, const wire::RawPicture& picture) {
    auto sink = std::make_unique<SurfaceBodySink>(Private{});
    if (!sink->reopen(std::move(surface), geometry, picture)) {
        return nullptr;
    }
    return sink;
}

bool SurfaceBodySink::reopen(std::shared_ptr<DisplaySurface> surface, const RawPictureGeometry& geometry,
                             const wire::RawPicture& picture) {
    // Closing first unlocks the previous frame's surface before its pointer is replaced below.
    close();
    if (!surface) {
        return false;
    }
    const auto strides = geometry.strides(*surface);
    // The strides are tested before the lock is taken, so neither failure leaves a locked surface
    // behind.
    if (!strides || surface->lock() != 0) {
        return false;
    }
    const bool planar = geometry.layout == PixelLayout::nv12VideoRange;
    const auto w = geometry.size.width;
    const auto h = geometry.size.height;
    // NV12 at 1920x1080 has 1920 visible bytes in each of 1080 luma rows and of 540 chroma rows,
    // whose Cb and Cr bytes alternate; BGRA has 7680 bytes in each row.
    const StridedPlaneCopy primary{planar ? w : w * 4, picture.primaryBytesPerRow, strides->primary, h};
    // For BGRA the second plane has length 0, so it counts as complete from the start and any
    // non-empty chunk for section 1 marks the frame corrupt.
    const StridedPlaneCopy secondary = planar ? StridedPlaneCopy{w, picture.secondaryBytesPerRow, strides->secondary, h / 2}
                                              : StridedPlaneCopy{0, picture.secondaryBytesPerRow, strides->secondary, 0};
    progress_.withLock([&](Progress& progress) {
        surface_ = std::move(surface);
        isPlanar_ = planar;
        primary_ = primary;
        secondary_ = secondary;
        progress = Progress{};
        progress.isOpen = true;
        // Unlike the open flag this stays set after a close, so a repeated close gives the same
        // answer without unlocking again.
        progress.hasFrame = true;
    });
    return true;
}

SurfaceBodySink::~SurfaceBodySink() { close(); }

bool SurfaceBodySink::isComplete(const Progress& progress) const noexcept {
    // Received counts include the row padding that the copy drops, so they are compared with the
    // full wire length.
    return !progress.isCorrupt && progress.primaryReceived == primary_.sourceLength() &&
           progress.secondaryReceived == secondary_.sourceLength();
}

void SurfaceBodySink::write(const wire::FrameBodyChunk& chunk) {
    if (chunk.bytes.empty()) {
        return;
    }
    progress_.withLock([&](Progress& progress) {
        if (!progress.isOpen || progress.isCorrupt) {
            return;
        }
        const auto offset = static_cast<std::int64_t>(chunk.offset);
        const auto end = offset + static_cast<std::int64_t>(chunk.bytes.size());
        if (chunk.section == 0 && offset == progress.primaryReceived && end <= primary_.sourceLength()) {
            primary_.copy(chunk.bytes, offset, isPlanar_ ? surface_->baseAddressOfPlane(0) : surface_->baseAddress());
            progress.primaryReceived = end;
        } else if (chunk.section == 1 && progress.primaryReceived == primary_.sourceLength() &&
                   offset == progress.secondaryReceived && end <= secondary_.sourceLength()) {
            secondary_.copy(chunk.bytes, offset, isPlanar_ ? surface_->baseAddressOfPlane(1) : nullptr);
            progress.secondaryReceived = end;
        } else {
            progress.isCorrupt = true;
        }
    });
}

// Lending changes no progress: the bytes count once they come back through `write`, which finds
// them in place and copies nothing.
FrameBodyDestination SurfaceBodySink::destinationFor(int section, std::size_t offset, std::size_t length) {
    return progress_.withLock([&](const Progress& progress) -> FrameBodyDestination {
        if (!progress.isOpen || progress.isCorrupt || length == 0) {
            return {};
        }
        const auto at = static_cast<std::int64_t>(offset);
        const auto count = static_cast<std::int64_t>(std::min<std::size_t>(length, static_cast<std::size_t>(INT64_MAX)));
        std::span<std::uint8_t> run;
        if (section == 0 && at == progress.primaryReceived) {
            // Once the plane is complete, the remaining length is 0 and the run comes back empty.
            run = primary_.inPlaceRun(at, std::min(count, primary_.sourceLength() - at),
                                      isPlanar_ ? surface_->baseAddressOfPlane(0) : surface_->baseAddress());
        } else if (section == 1 && isPlanar_ && at == progress.secondaryReceived) {
            run = secondary_.inPlaceRun(at, std::min(count, secondary_.sourceLength() - at), surface_->baseAddressOfPlane(1));
        }
        if (run.empty()) {
            return {};
        }
        // The surface goes along with the run because a span does not keep the memory mapped.
        return {run, surface_};
    });
}

bool SurfaceBodySink::close() {
    return progress_.withLock([&](Progress& progress) {
        if (progress.isOpen) {
            progress.isOpen = false;
            surface_->unlock();
            // A closed sink waiting for reuse must not keep its surface looking in use to the ring.
            surface_.reset();
        }
        if (!progress.hasFrame) {
            return false;
        }
        return isComplete(progress);
    });
}

} // namespace ov::video
