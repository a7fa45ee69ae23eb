/*
 * Stands in for a tile assembler in two directions. Calls made to it are written to a transcript
 * and answered from the failure or refusal the test set, while compose, prepared and fail send the
 * test's results the other way through post. Tile bodies go to a built-in sink that only counts
 * their bytes. One mutex covers all of this state, the sink's count included.
 */
#include "ports/testing/FakeTileAssembler.h"

#include "wire/media/FrameHeader.h"

#include <asio/post.hpp>

namespace ov::testing {

void FakeTileAssembler::prepare(const TileOverlayStream& stream, asio::any_io_executor deliveringOn,
                                std::weak_ptr<TileAssemblerOutput> output) {
    std::optional<TileAssemblyFailure> failure;
    {
        const std::lock_guard lock(mutex_);
        transcript_.push_back("prepare " + std::to_string(stream.generation.value()));
        // Taking the failure out makes it count for one call only: the next prepare succeeds
        // unless the test sets another. A failed prepare leaves the earlier stream, queue and
        // output as they were.
        failure = std::exchange(preparationFailure_, std::nullopt);
        if (!failure) {
            stream_ = stream;
            queue_ = std::move(deliveringOn);
            output_ = std::move(output);
        }
    }
    if (failure) {
        throw *failure;
    }
}

TileAssemblyStart FakeTileAssembler::beginTiles(const wire::FrameHeader& header) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("begin " + std::to_string(header.sequence));
    // Unlike a preparation failure, a refusal is not used up; it answers each call until
    // refuseTiles is given nullopt.
    if (refusal_) {
        return *refusal_;
    }
    // The sink is a member, so the pointer is good only as long as this assembler lives, and every
    // frame gets the same one.
    return &sink_;
}

void FakeTileAssembler::endTiles(FrameEnd end) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back(end == FrameEnd::complete ? "finish" : "abandon");
}

void FakeTileAssembler::invalidate(const TileBitmap& tiles, FrameSequenceNumber video) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("invalidate " + std::to_string(tiles.count()) + " video " + std::to_string(video.value()));
}

void FakeTileAssembler::resize(PixelSize toStageTile) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("resize " + std::to_string(toStageTile.width) + "x" + std::to_string(toStageTile.height));
}

void FakeTileAssembler::reset() {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("reset");
}

void FakeTileAssembler::close() {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("close");
    // Only the stream is forgotten. The queue and output remain, so the test can still post
    // results after a close.
    stream_.reset();
}

void FakeTileAssembler::failNextPreparation(TileAssemblyFailure failure) {
    const std::lock_guard lock(mutex_);
    preparationFailure_ = failure;
}

void FakeTileAssembler::refuseTiles(std::optional<TileRefusal> refusal) {
    const std::lock_guard lock(mutex_);
    refusal_ = refusal;
}

// Shared path of compose, prepared and fail. False means there was no living output, as before the
// first successful prepare; true means the call was posted, not that it has arrived.
template <class Call>
bool FakeTileAssembler::post(Call call) {
    const std::lock_guard lock(mutex_);
    if (output_.expired()) {
        return false;
    }
    asio::post(queue_, [this, output = output_, call = std::move(call)]() mutable {
        // The output may have gone between posting and running, so it is locked again here, and
        // that hold keeps it alive through the call. The mutex is not held, so the output may call
        // the assembler back.
        if (const auto living = output.lock()) {
            call(*this, *living);
        }
    });
    return true;
}

bool FakeTileAssembler::compose(OverlayPicture picture) {
    return post([picture = std::move(picture)](TileAssembler& self, TileAssemblerOutput& output) {
        output.tileAssemblerDidCompose(self, picture);
    });
}

bool FakeTileAssembler::prepared(OverlayPicture picture, FrameSequenceNumber forVideo) {
    return post([picture = std::move(picture), forVideo](TileAssembler& self, TileAssemblerOutput& output) {
        output.tileAssemblerDidPrepare(self, picture, forVideo);
    });
}

bool FakeTileAssembler::fail(TileAssemblyFailure failure) {
    return post([failure](TileAssembler& self, TileAssemblerOutput& output) { output.tileAssemblerDidFail(self, failure); });
}

std::vector<std::string> FakeTileAssembler::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

void FakeTileAssembler::clearTranscript() {
    const std::lock_guard lock(mutex_);
    transcript_.clear();
}

std::optional<TileOverlayStream> FakeTileAssembler::stream() const {
    const std::lock_guard lock(mutex_);
    return stream_;
}

std::size_t FakeTileAssembler::bytesWritten() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

void FakeTileAssembler::Sink::write(const wire::FrameBodyChunk& chunk) {
    const std::lock_guard lock(owner_.mutex_);
    // The count runs on across frames, and neither reset nor close clears it: chunks of 1000 and
    // 24 bytes make it 1024, whichever frames they belong to.
    owner_.bytes_ += chunk.bytes.size();
}

} // namespace ov::testing
