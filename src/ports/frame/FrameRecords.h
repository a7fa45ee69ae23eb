#pragma once

#include "core/blockvideo/PixelRect.h"
#include "core/common/EnumTokens.h"
#include "core/format/ColourTags.h"
#include "core/time/ByteCount.h"
#include "core/time/TimeSpan.h"
#include "ports/frame/DisplaySample.h"
#include "wire/media/WireColourTags.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

class FrameBodySink;

/// Why an assembler does not take a frame.
enum class FrameRefusal { notPrepared, staleGeneration, doesNotMatchAnnouncement, awaitingStandAloneFrame, noSurfaceAvailable };

template <>
struct EnumTokens<FrameRefusal> {
    static constexpr std::array<std::string_view, 5> tokens{
        "notPrepared", "staleGeneration", "doesNotMatchAnnouncement", "awaitingStandAloneFrame", "noSurfaceAvailable"};
};

/// Accepted with the sink that takes the body (owned by the assembler), or refused.
using FrameAssemblyStart = std::variant<FrameBodySink*, FrameRefusal>;
using FrameAssemblyResult = std::variant<DisplaySample, FrameAssemblyFailure>;

/// A size as fractions of a picture's width and height.
struct NormalizedSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const NormalizedSize&, const NormalizedSize&) = default;
};

/// One block of 8 by 8 tiles of a composed overlay; no contents when it is blank.
struct OverlayRegion {
    std::int64_t index = 0;
    PixelRect rect;
    std::shared_ptr<FrameLease> contents;
};

/// Either regions of the tile grid or one whole picture (or none).
struct OverlayContent {
    struct Regions { std::vector<OverlayRegion> regions; };
    struct Whole { std::shared_ptr<FrameLease> lease; };
    std::variant<Regions, Whole> value;
};

struct OverlayPicture {
    PixelSize size;
    CaptureGeneration generation;
    FrameSequenceNumber sequence;
    OverlayContent content;
    TimeSpan composeTime;
    std::optional<std::int64_t> validTiles;
    std::optional<ByteCount> footprint;
};

struct ComposedOverlay {
    PixelSize size;
    FrameSequenceNumber sequence;
    std::optional<std::int64_t> validTiles;
    OverlayContent content;

    /// True when no region has contents (also for no regions) or the whole picture is absent.
    bool isEmpty() const;
};

/// The wire tags of the same meaning; the chroma location is taken as given.
wire::WireColourTags wireColourTags(const ColourTags& tags, wire::WireChromaLocation chromaLocation);

} // namespace ov

template <>
struct std::hash<ov::FrameRefusal> : ov::TokenHash<ov::FrameRefusal> {};
