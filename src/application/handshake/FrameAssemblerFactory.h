#pragma once

#include "core/format/FormatOffer.h"
#include "ports/frame/FramePath.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

/// The display's frame assemblers, one maker per kind: where its picture format offers come from,
/// and where each picture pipeline gets a new assembler for the format a computer announced. An
/// immutable value shared by every session; each maker call makes a new assembler.
class FrameAssemblerFactory {
public:
    using Make = std::function<std::shared_ptr<FrameAssembler>()>;

    struct Maker {
        Make make;
        /// Made once; its current offers are the ones stated.
        std::shared_ptr<FrameAssembler> stating;
    };

    /// Calls each closure once, in order, for the assembler whose offers are stated. A closure that
    /// makes no assembler is left out.
    explicit FrameAssemblerFactory(std::vector<Make> makers);

    const std::vector<Maker>& makers() const noexcept { return makers_; }
    /// Every stating assembler's current offers, in maker order.
    std::vector<FormatOffer> offers() const;
    /// The first maker whose stating assembler offers exactly this format now; none when no maker
    /// does. Read now, like the stated offers, so that a stream in a format the display stated always
    /// finds its maker, whatever the decoders' measurement kept or withdrew after the start.
    std::optional<std::size_t> maker(const OfferedFormat& format) const;

private:
    std::vector<Maker> makers_;
};

} // namespace ov
