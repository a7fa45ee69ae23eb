#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/debug/ColourTagOverride.h"
#include "core/logging/LogSink.h"
#include "ports/frame/FramePath.h"
#include "video/raw/SurfaceBodySink.h"
#include "video/surface/DisplaySurfaceRing.h"
#include "wire/media/FrameHeader.h"

#include <memory>
#include <optional>
#include <vector>

namespace ov::video {

/// Wraps a filled surface as the pixel buffer a display sample carries, tagged with its colour.
namespace DisplaySampleMaker {
/// Applies the colour tags as the surface's attachments and hands it out as a picture; a missing
/// surface fails `sampleCreationFailed` with the general status.
std::shared_ptr<PixelBuffer> taggedBuffer(const std::shared_ptr<DisplaySurface>& surface,
                                          const wire::WireColourTags& colour, PixelLayout layout);
} // namespace DisplaySampleMaker

/// The largest surface side the machine allows (0 or less: not known).
struct RawSurfaceLimits {
    std::int64_t width = DisplaySurface::maximumSide;
    std::int64_t height = DisplaySurface::maximumSide;
};

/// The display's frame assembler for uncompressed streams (NV12 video range and BGRA). A prepared
/// stream gets a ring of surfaces of exactly its picture geometry; each accepted frame is lent a free
/// surface, locked for writing, and a body sink that copies the received rows straight into it; a
/// finished frame becomes a display sample of that surface tagged with the frame's colour. The
/// surface returns to the ring by itself once nothing shows it any more.
///
/// Promises: frames not matching the prepared stream are refused with a `FrameRefusal`, never
/// written; every surface is counted in the display-wide budget from the moment it exists until the
/// assembler releases it (on an unsupported prepare and at destruction); a surface is never left
/// locked; nothing is allocated per frame beyond what the sample needs. Begin, end and prepare may
/// come from different threads; body writes go to the sink and do not take the
/// assembler's lock.
class RawFrameAssembler final : public FrameAssembler {
public:
    using SurfaceLimits = RawSurfaceLimits;

    RawFrameAssembler(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log, ColourTagOverride colourTagOverride,
                      std::shared_ptr<DisplaySurfaceBudget> surfaceBudget, SurfaceLimits limits = SurfaceLimits{},
                      DisplaySurfaceRing::SurfaceMaker maker = {});
    ~RawFrameAssembler() override;

    std::vector<FormatOffer> offers() const override { return offers_; }
    PixelSize largestPicture() const noexcept { return largestPicture_; }
    void prepare(const StreamProfile& profile, CaptureGeneration generation) override;
    FrameAssemblyStart beginFrame(const wire::FrameHeader& header) override;
    FrameAssemblyResult endFrame(FrameEnd end) override;

    /// Surfaces the ring holds now (for tests and statistics).
    std::int64_t surfaceCount() const;

private:
    struct RawStreamExpectation {
        RawPictureGeometry geometry;
        CaptureGeneration generation;
    };
    struct PreparedFormat {
        RawPictureGeometry geometry;
        ColourTags colour;
        friend bool operator==(const PreparedFormat&, const PreparedFormat&) = default;
    };
    struct FrameInProgress {
        std::unique_ptr<SurfaceBodySink> sink;
        std::int64_t slot = 0;
        wire::FrameHeader header;
        wire::WireColourTags colour;
    };
    struct RawAssembly {
        ColourTagOverride colourOverride;
        std::optional<RawStreamExpectation> expectation;
        std::unique_ptr<DisplaySurfaceRing> ring;
        std::optional<FrameInProgress> current;
        std::optional<PreparedFormat> preparedFormat;
        bool beginsNewFormat = false;
        // The sink of the frame that was open last: kept until the next frame, so a receiver still
        // writing after an abandon writes into a closed sink rather than freed memory.
        std::unique_ptr<SurfaceBodySink> retired;

        void dropCurrent();
        void releaseAllSurfaces();
    };

    std::vector<FormatOffer> offers_;
    PixelSize largestPicture_;
    ColourTagOverride colourTagOverride_;
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    /// Shared by every stream's assembler; a receiver still reading a frame keeps this one (through
    /// the sink it was lent) past its pipeline, and the ring gives its bytes back only then.
    std::shared_ptr<DisplaySurfaceBudget> surfaceBudget_;
    LockedValue<RawAssembly> state_;
};

} // namespace ov::video
