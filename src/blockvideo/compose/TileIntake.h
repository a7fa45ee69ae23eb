#pragma once

#include "blockvideo/compose/ComposeValues.h"
#include "wire/framing/MessageReader.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace ov::blockvideo {

/// The assembly of one tile update's body as it arrives: section 0 is the tile descriptor, section 1
/// the LZ4 bands. Bytes must come in order within each section, the whole descriptor before any band
/// byte, and no section may run past the length its header announced; the first fault is kept and
/// every later chunk is ignored.
///
/// Promises: band memory is reserved only once the descriptor has decoded against the header, which
/// bounds the band section by the descriptor's own tiles; each chunk is copied once.
class TileIntake {
public:
    TileIntake(std::uint64_t token, const wire::FrameHeader& header, std::vector<std::uint8_t> descriptorBuffer,
               std::vector<std::uint8_t> bandBuffer);

    std::uint64_t token() const noexcept { return token_; }
    const std::optional<TileAssemblyFailure>& failure() const noexcept { return failure_; }
    bool hasDescriptor() const noexcept { return descriptor_.has_value(); }
    std::size_t bandBytes() const noexcept { return bands_.size(); }

    void write(const wire::FrameBodyChunk& chunk);

    /// The finished body, or why there is none.
    std::variant<TileBody, TileAssemblyFailure> finish();

    /// The buffers, for reuse by the next intake.
    std::vector<std::uint8_t> takeDescriptorBuffer() noexcept { return std::move(descriptorBytes_); }
    std::vector<std::uint8_t> takeBandBuffer() noexcept { return std::move(bands_); }

private:
    std::uint64_t token_;
    wire::FrameHeader header_;
    wire::WireTileUpdate update_;
    std::vector<std::uint8_t> descriptorBytes_;
    std::optional<wire::WireTileDescriptor> descriptor_;
    std::vector<std::uint8_t> bands_;
    std::optional<TileAssemblyFailure> failure_;
};

} // namespace ov::blockvideo
