/*
 * Receives uncompressed pictures into a ring of display surfaces and turns each finished one into
 * a display sample. `prepare` fixes the geometry and generation that frames must match,
 * `beginFrame` checks a header against them and lends out a sink over a free slot's surface, and
 * `endFrame` closes that sink and wraps the surface. Ring, expectation, open frame and retired
 * sink sit together in `state_` and are touched only under its lock, while logging and sample
 * building happen after it is released. Without a successful `prepare`, frames are refused as
 * `notPrepared`.
 */
#include "video/raw/RawFrameAssembler.h"

#include "core/stream/StreamProfile.h"
#include "video/colour/ColourAttachments.h"

#include <fmt/format.h>

#include <array>

namespace ov::video {

namespace DisplaySampleMaker {

// Tags the surface itself and returns that same object as the pixel buffer, so no pixels are
// copied. The null check has to come first because the surface is dereferenced for tagging.
std::shared_ptr<PixelBuffer> taggedBuffer(const std::shared_ptr<DisplaySurface>& surface,
                                          const wire::WireColourTags& colour, PixelLayout layout) {
    if (!surface) {
        throw FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed, SurfaceStatus::generalError);
    }
    ColourAttachments::apply(colour, layout, *surface);
    return surface;
}

} // namespace DisplaySampleMaker

namespace {

// Turns a reported limit into a usable even side: 0 or less means unknown and gives `maximumSide`,
// and anything larger than that is capped. The integer division then rounds odd values down, so
// 1081 becomes 540 * 2 = 1080.
std::int64_t largestSide(std::int64_t reported) noexcept {
    if (reported <= 0) {
        return DisplaySurface::maximumSide;
    }
    return std::min(reported, DisplaySurface::maximumSide) / 2 * 2;
}

// Anything other than BGRA maps to NV12, so this alone does not reject an unknown layout value.
PixelLayout layoutOf(wire::WirePixelLayout layout) noexcept {
    return layout == wire::WirePixelLayout::bgra ? PixelLayout::bgra : PixelLayout::nv12VideoRange;
}

// On the wire a stamp of 0 means the stage was not recorded; it becomes an empty optional so that
// it is not taken for a real instant.
std::optional<MonotonicInstant> stampOf(std::uint64_t nanoseconds) noexcept {
    return nanoseconds == 0 ? std::nullopt : std::optional(MonotonicInstant{nanoseconds});
}

// Runs the header through its own serializer and discards the bytes: `write` throws for a header
// it will not encode, and that exception becomes a plain false here.
bool passesWireValidation(const wire::FrameHeader& header) {
    std::array<std::uint8_t, wire::FrameHeader::maximumEncodedLength> scratch{};
    try {
        header.write(scratch);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Closes the open sink before parking it in `retired`, which frees the sink parked there earlier.
// The ring is not advanced, since the slot's picture was never completed.
void RawFrameAssembler::RawAssembly::dropCurrent() {
    if (current) {
        current->sink->close();
        retired = std::move(current->sink);
        current.reset();
    }
}

// The open frame goes first, so that its sink is closed before the ring lets go of the surface
// under it. Forgetting the prepared format makes the next successful `prepare` start a new format
// even if the stream is identical.
void RawFrameAssembler::RawAssembly::releaseAllSurfaces() {
    dropCurrent();
    ring->releaseAll();
    preparedFormat.reset();
}

// The ring is built from the member `surfaceBudget_`, as the parameter has already been moved
// from. This relies on `surfaceBudget_` being declared before `state_`, because members are
// initialized in declaration order.
RawFrameAssembler::RawFrameAssembler(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                     ColourTagOverride colourTagOverride, std::shared_ptr<DisplaySurfaceBudget> surfaceBudget,
                                     SurfaceLimits limits, DisplaySurfaceRing::SurfaceMaker maker)
    : largestPicture_{largestSide(limits.width), largestSide(limits.height)}, colourTagOverride_(colourTagOverride),
      clock_(std::move(clock)), log_(std::move(log)), surfaceBudget_(std::move(surfaceBudget)),
      state_(RawAssembly{colourTagOverride, std::nullopt,
                         std::make_unique<DisplaySurfaceRing>(*surfaceBudget_, std::move(maker)), std::nullopt,
                         std::nullopt, false, nullptr}) {
    // Both offers carry the same size limit that `prepare` later enforces; NV12 is listed ahead of
    // BGRA.
    for (const auto layout : {PixelLayout::nv12VideoRange, PixelLayout::bgra}) {
        FormatOffer offer;
        offer.format = OfferedFormat::raw(layout);
        offer.limits.maximumSize = largestPicture_;
        offers_.push_back(offer);
    }
}

RawFrameAssembler::~RawFrameAssembler() {
    state_.withLock([](RawAssembly& state) { state.releaseAllSurfaces(); });
}

std::int64_t RawFrameAssembler::surfaceCount() const {
    return state_.withLock([](const RawAssembly& state) { return static_cast<std::int64_t>(state.ring->slots().size()); });
}

// Failures and log data are carried out of the locked section in `Outcome`, so throwing and
// logging happen with the lock released. A frame still open from the previous stream is dropped,
// and its later `endFrame` reports `incompleteBody`.
void RawFrameAssembler::prepare(const StreamProfile& profile, CaptureGeneration generation) {
    struct Outcome {
        std::optional<FrameAssemblyFailure> failure;
        std::optional<std::int64_t> rebuiltSurfaces;
    };
    const auto outcome = state_.withLock([&](RawAssembly& state) -> Outcome {
        state.dropCurrent();
        // Cleared before any check, so every failing path below leaves the assembler refusing
        // frames instead of accepting those of the former stream.
        state.expectation.reset();
        // An encoding that holds no pixel layout is not a raw stream, so the surfaces are given up
        // rather than kept for it.
        const auto* layout = std::get_if<PixelLayout>(&profile.encoding.value);
        if (layout == nullptr) {
            state.releaseAllSurfaces();
            return {FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream), std::nullopt};
        }
        const RawPictureGeometry geometry{*layout, profile.raster};
        if (profile.raster.width > largestPicture_.width || profile.raster.height > largestPicture_.height ||
            !geometry.isCarriedByWire()) {
            state.releaseAllSurfaces();
            return {FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream), std::nullopt};
        }
        std::optional<std::int64_t> rebuilt;
        // An unchanged geometry keeps the existing surfaces, so a new generation or new colour
        // tags alone cost no reallocation.
        if (state.ring->geometry() != geometry) {
            try {
                state.ring->rebuild(geometry);
            } catch (const SurfaceCreationFailure& failure) {
                state.preparedFormat.reset();
                return {FrameAssemblyFailure(FrameAssemblyFailure::Case::formatCreationFailed, failure.status()),
                        std::nullopt};
            }
            rebuilt = static_cast<std::int64_t>(state.ring->slots().size());
        }
        state.expectation = RawStreamExpectation{geometry, generation};
        const PreparedFormat format{geometry, profile.colourTags};
        // The flag is sticky until a frame completes. If the stream goes from format A to B and
        // back to A with no finished frame in between, the last comparison is against B and the
        // next sample still announces a new format.
        if (!state.beginsNewFormat) {
            state.beginsNewFormat = !state.preparedFormat || *state.preparedFormat != format;
        }
        state.preparedFormat = format;
        return {std::nullopt, rebuilt};
    });
    if (outcome.failure) {
        throw *outcome.failure;
    }
    // Empty when the ring was reused, so this line appears only after an actual rebuild.
    if (outcome.rebuiltSurfaces) {
        log_->debug(LogCategory::rawVideo,
                    fmt::format("Display surfaces ready: {} of {} {}", *outcome.rebuiltSurfaces, profile.raster.description(),
                                toToken(std::get<PixelLayout>(profile.encoding.value))));
    }
    if (colourTagOverride_ != ColourTagOverride::automatic) {
        log_->warning(LogCategory::rawVideo, fmt::format("Colour tags of raw surfaces overridden for an A/B run: {}",
                                                         toToken(colourTagOverride_)));
    }
}

// Checks run from cheap to costly, and no slot is claimed until the header has passed them all.
// The returned sink pointer is borrowed: the assembler keeps ownership through `state.current`.
FrameAssemblyStart RawFrameAssembler::beginFrame(const wire::FrameHeader& header) {
    struct Outcome {
        FrameAssemblyStart start;
        std::optional<std::int64_t> grownTo;
        std::optional<std::int32_t> growthFailure;
    };
    const auto outcome = state_.withLock([&](RawAssembly& state) -> Outcome {
        state.dropCurrent();
        // The last frame's sink is closed; it takes this frame rather than a fresh allocation.
        auto reusable = std::move(state.retired);
        if (!state.expectation) {
            return {FrameRefusal::notPrepared, std::nullopt, std::nullopt};
        }
        const auto& expectation = *state.expectation;
        const auto expected = static_cast<std::uint32_t>(expectation.generation.value());
        // The unsigned subtraction read as signed keeps the order across wraparound. With 0
        // expected, a header of 4294967295 gives -1 and is stale; with 4294967295 expected, a
        // header of 0 gives 1 and counts as newer.
        const auto difference = static_cast<std::int32_t>(header.captureGeneration - expected);
        if (difference < 0) {
            return {FrameRefusal::staleGeneration, std::nullopt, std::nullopt};
        }
        const auto* picture = header.content.as<wire::RawPicture>();
        // A newer generation is refused as well, because its geometry has not been prepared yet.
        // Sizes must match exactly, as the surfaces were made for this geometry, and only pictures
        // sent as a single stripe are taken.
        if (difference > 0 || picture == nullptr || layoutOf(picture->layout) != expectation.geometry.layout ||
            std::int64_t{picture->width} != expectation.geometry.size.width ||
            std::int64_t{picture->height} != expectation.geometry.size.height || picture->stripe.count != 1 ||
            !passesWireValidation(header)) {
            return {FrameRefusal::doesNotMatchAnnouncement, std::nullopt, std::nullopt};
        }
        const auto claim = state.ring->claimFreeSlot();
        std::optional<std::int64_t> grownTo;
        // Growth still yields a usable slot and is only noted for the log. The two other cases
        // refuse the frame, and only a failed growth carries a status to report.
        switch (claim.which) {
        case DisplaySurfaceRing::Claim::Case::claimed: break;
        case DisplaySurfaceRing::Claim::Case::grew:
            grownTo = static_cast<std::int64_t>(state.ring->slots().size());
            break;
        case DisplaySurfaceRing::Claim::Case::growthFailed:
            return {FrameRefusal::noSurfaceAvailable, std::nullopt, claim.status};
        case DisplaySurfaceRing::Claim::Case::exhausted:
            return {FrameRefusal::noSurfaceAvailable, std::nullopt, std::nullopt};
        }
        const auto& surface = state.ring->slots()[static_cast<std::size_t>(claim.index)].surface;
        // The old sink is reused if it can be reopened on this surface; otherwise, or when there
        // is none, a new one is made.
        auto sink = reusable && reusable->reopen(surface, expectation.geometry, *picture)
                        ? std::move(reusable)
                        : SurfaceBodySink::make(surface, expectation.geometry, *picture);
        if (!sink) {
            return {FrameRefusal::noSurfaceAvailable, std::nullopt, std::nullopt};
        }
        auto colour = overridden(picture->colour, state.colourOverride);
        // BGRA holds no YCbCr samples, so a matrix sent with it has no meaning and is cleared.
        if (expectation.geometry.layout == PixelLayout::bgra) {
            colour.matrix = wire::WireYCbCrMatrix::unspecified;
        }
        // Cleared for both layouts, so frames differing only in chroma location compare equal in
        // `endFrame` and share the slot's description.
        colour.chromaLocation = wire::WireChromaLocation::unspecified;
        // Taken before the move below empties `sink`; moving a `unique_ptr` leaves the object at
        // its address, so the pointer stays valid.
        FrameBodySink* lent = sink.get();
        state.current = FrameInProgress{std::move(sink), claim.index, header, colour};
        return {lent, grownTo, std::nullopt};
    });
    if (outcome.growthFailure) {
        log_->error(LogCategory::rawVideo,
                    fmt::format("A display surface could not be added (CoreVideo status {}); the ring stays at its size",
                                *outcome.growthFailure));
    } else if (outcome.grownTo) {
        log_->info(LogCategory::rawVideo,
                   fmt::format("Every display surface was still in use; the ring grew to {}", *outcome.grownTo));
    }
    return outcome.start;
}

// Failures are returned as values, not thrown. Closing the frame and updating the ring happen
// under the lock; tagging and sample creation work afterwards from the copied `Finished` data.
FrameAssemblyResult RawFrameAssembler::endFrame(FrameEnd end) {
    if (end == FrameEnd::abandoned) {
        // The surface goes back to the ring unshown.
        state_.withLock([](RawAssembly& state) { state.dropCurrent(); });
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
    }
    struct Finished {
        std::shared_ptr<DisplaySurface> surface;
        wire::WireColourTags colour;
        PixelLayout layout = PixelLayout::nv12VideoRange;
        std::uint64_t sequence = 0;
        wire::FrameStamps stamps;
        CaptureGeneration generation;
        PixelSize pictureSize;
        bool beginsNewFormat = false;
    };
    using Completion = std::variant<Finished, FrameAssemblyFailure>;
    auto completion = state_.withLock([&](RawAssembly& state) -> Completion {
        // Reached without an open frame when `beginFrame` refused the header or a `prepare`
        // dropped the frame in the meantime.
        if (!state.current || !state.expectation) {
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
        }
        auto frame = std::move(*state.current);
        state.current.reset();
        // Closing also tells whether the body arrived whole. The sink is retired in either case,
        // so the next frame can reuse it.
        const bool intact = frame.sink->close();
        state.retired = std::move(frame.sink);
        if (!intact) {
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
        }
        auto& slot = state.ring->slots()[static_cast<std::size_t>(frame.slot)];
        const auto& geometry = state.expectation->geometry;
        // The description is rebuilt only when the slot has none or its colour changed; a steady
        // stream keeps reusing the one it has.
        if (slot.colour != frame.colour || !slot.description) {
            slot.description = VideoFormatDescription{geometry.layout, geometry.size, frame.colour};
            slot.colour = frame.colour;
        }
        // Only completed frames get here, so an abandoned or incomplete one does not move the ring
        // on.
        state.ring->advancePast(frame.slot);
        Finished finished{slot.surface,        frame.colour,  geometry.layout,       frame.header.sequence,
                          frame.header.stamps, state.expectation->generation, geometry.size, state.beginsNewFormat};
        // Cleared once handed to this frame, so just the first completed frame after a format
        // change carries it.
        state.beginsNewFormat = false;
        return finished;
    });
    if (auto* failure = std::get_if<FrameAssemblyFailure>(&completion)) {
        return *failure;
    }
    auto& finished = std::get<Finished>(completion);
    try {
        auto picture = DisplaySampleMaker::taggedBuffer(finished.surface, finished.colour, finished.layout);
        DisplaySample sample;
        sample.sampleBuffer = DisplaySample::pictureSample(std::move(picture), clock_->now().nanoseconds());
        sample.sequence = FrameSequenceNumber{finished.sequence};
        sample.generation = finished.generation;
        sample.codec = CodecKind::raw;
        sample.pictureSize = finished.pictureSize;
        // Raw pictures do not depend on earlier frames, so each can be shown alone.
        sample.standsAlone = true;
        sample.beginsNewFormat = finished.beginsNewFormat;
        const auto& stamps = finished.stamps;
        sample.stamps.composited = stampOf(stamps.displayed);
        sample.stamps.captured = stampOf(stamps.captured);
        sample.stamps.admitted = stampOf(stamps.admitted);
        sample.stamps.packed = stampOf(stamps.packed);
        sample.stamps.sendStarted = stampOf(stamps.sendStarted);
        return sample;
    } catch (const FrameAssemblyFailure& failure) {
        return failure;
    }
}

} // namespace ov::video
