/*
 * Tells whether a composed overlay holds any picture content, and translates colour tags case by
 * case into their wire counterparts.
 */
#include "ports/frame/FrameRecords.h"

#include <algorithm>

namespace ov {

bool ComposedOverlay::isEmpty() const {
    if (const auto* whole = std::get_if<OverlayContent::Whole>(&content.value)) {
        return whole->lease == nullptr;
    }
    // A default-made content holds the first alternative, Regions, with no entries; none_of over
    // an empty list is true, so it counts as empty.
    const auto& regions = std::get<OverlayContent::Regions>(content.value).regions;
    return std::none_of(regions.begin(), regions.end(), [](const OverlayRegion& r) { return r.contents != nullptr; });
}

wire::WireColourTags wireColourTags(const ColourTags& tags, wire::WireChromaLocation chromaLocation) {
    // The switches have no default, so a new enumerator needs its own case here; without one the
    // wire field keeps its initial value. displayP3 maps to p3D65, the one pair whose names
    // differ.
    wire::WireColourTags wire;
    switch (tags.primaries) {
    case ColourPrimaries::bt709: wire.primaries = wire::WireColourPrimaries::bt709; break;
    case ColourPrimaries::displayP3: wire.primaries = wire::WireColourPrimaries::p3D65; break;
    case ColourPrimaries::unspecified: wire.primaries = wire::WireColourPrimaries::unspecified; break;
    }
    switch (tags.transfer) {
    case TransferFunction::bt709: wire.transfer = wire::WireTransferFunction::bt709; break;
    case TransferFunction::sRGB: wire.transfer = wire::WireTransferFunction::sRGB; break;
    case TransferFunction::unspecified: wire.transfer = wire::WireTransferFunction::unspecified; break;
    }
    switch (tags.matrix) {
    case YCbCrMatrix::bt709: wire.matrix = wire::WireYCbCrMatrix::bt709; break;
    case YCbCrMatrix::bt601: wire.matrix = wire::WireYCbCrMatrix::bt601; break;
    case YCbCrMatrix::unspecified: wire.matrix = wire::WireYCbCrMatrix::unspecified; break;
    }
    wire.chromaLocation = chromaLocation;
    return wire;
}

} // namespace ov
