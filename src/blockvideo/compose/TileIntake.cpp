/*
 * Collects the two sections of a tile update's body into reused buffers and hands them over as one
 * TileBody. write() appends a chunk when it continues its section exactly, and decodes the
 * descriptor once its last byte is in. Until then band bytes are refused. A fault is stored in
 * failure_, which finish() returns ahead of anything else.
 */
#include "blockvideo/compose/TileIntake.h"

#include <exception>


namespace ov::blockvideo {

TileIntake::TileIntake(std::uint64_t token, const wire::FrameHeader& header, std::vector<std::uint8_t> descriptorBuffer,
                       std::vector<std::uint8_t> bandBuffer)
    : token_(token), header_(header), descriptorBytes_(std::move(descriptorBuffer)), bands_(std::move(bandBuffer)) {
    // Both section lengths checked in write() come from here; with another kind of header update_
    // keeps its default value.
    if (const auto* update = std::get_if<wire::WireTileUpdate>(&header.content.value)) {
        update_ = *update;
    }
    // clear() drops the old contents but keeps the capacity, so a buffer from an earlier intake
    // can save an allocation.
    descriptorBytes_.clear();
    bands_.clear();
}

void TileIntake::write(const wire::FrameBodyChunk& chunk) {
    if (failure_) {
        return;
    }
    const std::size_t count = chunk.bytes.size();
    if (chunk.section == 1) {
        if (!descriptor_) {
            failure_ = TileAssemblyFailure(TileAssemblyFailure::Case::malformedBody);
        } else if (chunk.offset != bands_.size() || count > update_.bandsLength - bands_.size()) {
            failure_ = TileAssemblyFailure(TileAssemblyFailure::Case::incompleteBody);
        } else {
            bands_.insert(bands_.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        return;
    }
    // The subtraction cannot wrap, because the stored size never passes the announced length. With
    // 100 bytes announced and 60 stored, a chunk must start at 60 and hold at most 40.
    if (chunk.section != 0 || chunk.offset != descriptorBytes_.size() ||
        count > update_.descriptorLength - descriptorBytes_.size()) {
        failure_ = TileAssemblyFailure(TileAssemblyFailure::Case::incompleteBody);
        return;
    }
    descriptorBytes_.insert(descriptorBytes_.end(), chunk.bytes.begin(), chunk.bytes.end());
    // An empty chunk at the full offset passes the check above, so descriptor_ is tested too, or
    // it would be decoded a second time.
    if (descriptorBytes_.size() != update_.descriptorLength || descriptor_) {
        return;
    }
    try {
        descriptor_ = wire::WireTileDescriptor::decode(descriptorBytes_, header_);
    } catch (const std::exception&) {
        failure_ = TileAssemblyFailure(TileAssemblyFailure::Case::malformedBody);
        return;
    }
    // The decoded descriptor holds the band section to the compressed bound of its own tiles, so this
    // reservation is bounded by the prepared grid, never by the header alone.
    if (update_.bandsLength > wire::WireTileDescriptor::compressedBound(descriptor_->uncompressedLength) +
                                  wire::WireTileDescriptor::maximumBands * 1024) {
        failure_ = TileAssemblyFailure(TileAssemblyFailure::Case::malformedBody);
        return;
    }
    bands_.reserve(update_.bandsLength);
}

std::variant<TileBody, TileAssemblyFailure> TileIntake::finish() {
    if (failure_) {
        return *failure_;
    }
    if (!descriptor_ || bands_.size() != update_.bandsLength) {
        return TileAssemblyFailure(TileAssemblyFailure::Case::incompleteBody);
    }
    // The descriptor and bands are moved out, so finish() yields a usable body once.
    return TileBody{header_, std::move(*descriptor_), std::move(bands_)};
}

} // namespace ov::blockvideo
