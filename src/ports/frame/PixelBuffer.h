#pragma once

#include "core/display/PixelSize.h"
#include "core/format/PixelLayout.h"
#include "wire/media/WireColourTags.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ov {

/// One picture in memory, made and owned by an adapter (decoder, camera, compositor); the ports
/// only pass it on. Planes are row-aligned; `stride` is the byte distance between rows.
class PixelBuffer {
public:
    struct Plane {
        std::span<std::uint8_t> bytes;
        std::size_t stride = 0;
    };

    virtual ~PixelBuffer() = default;
    virtual PixelSize size() const = 0;
    virtual PixelLayout layout() const = 0;
    virtual std::size_t planeCount() const = 0;
    virtual Plane plane(std::size_t index) const = 0;
    /// The colour tags attached to the picture (primaries, transfer, matrix, chroma location), so
    /// that whoever shows it converts and shows its colours as the sender meant; untagged unless
    /// the maker attached some.
    virtual wire::WireColourTags colourAttachments() const { return wire::WireColourTags::untagged(); }
};

} // namespace ov
