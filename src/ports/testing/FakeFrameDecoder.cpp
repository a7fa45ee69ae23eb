/*
 * Holds samples in a queue guarded by one mutex and lets the test choose when each is answered.
 * Samples enter through decode, and finishNext moves the front one into a handler posted to the
 * executor given to attach, where the output is called without the mutex held. The call counters
 * only grow: after three decodes, one finish and a reset, decodeCount is 3 and waiting is 0.
 */
#include "ports/testing/FakeFrameDecoder.h"

#include "ports/testing/BlankPicture.h"

#include <asio/post.hpp>

namespace ov::testing {

void FakeFrameDecoder::attach(asio::any_io_executor deliveringOn, std::weak_ptr<FrameDecoderOutput> output) {
    const std::lock_guard lock(mutex_);
    queue_ = std::move(deliveringOn);
    output_ = std::move(output);
}

void FakeFrameDecoder::decode(DisplaySample sample, std::optional<OverlayPicture> pairedWith) {
    const std::lock_guard lock(mutex_);
    ++decodes_;
    waiting_.push_back({std::move(sample), std::move(pairedWith)});
}

void FakeFrameDecoder::reset() {
    const std::lock_guard lock(mutex_);
    ++resets_;
    // An answer that finishNext has already posted has left waiting_, so a reset does not recall
    // it.
    waiting_.clear();
}

bool FakeFrameDecoder::finishNext(std::optional<FrameAssemblyFailure> failure) {
    Waiting next;
    asio::any_io_executor queue;
    std::weak_ptr<FrameDecoderOutput> output;
    {
        const std::lock_guard lock(mutex_);
        // Checked before the pop, so a sample stays queued while no output is alive to hear of it.
        // True therefore means an answer was posted, not that it has arrived.
        if (waiting_.empty() || output_.expired()) {
            return false;
        }
        next = std::move(waiting_.front());
        waiting_.pop_front();
        queue = queue_;
        output = output_;
    }
    // The handler holds the output weakly and the decoder by plain pointer, so the decoder must
    // outlive the posted work.
    asio::post(queue, [this, weakOutput = std::move(output), failure, next = std::move(next)]() mutable {
        const auto output = weakOutput.lock();
        if (!output) {
            return;
        }
        if (failure) {
            output->frameDecoderDidFinish(*this, *failure, std::move(next.pairedWith));
            return;
        }
        // Success swaps the compressed data for a blank picture of the sample's own size; a
        // failure hands back only the overlay.
        next.sample.sampleBuffer.picture = std::make_shared<BlankPicture>(next.sample.pictureSize);
        next.sample.sampleBuffer.compressed.reset();
        output->frameDecoderDidFinish(*this, std::move(next.sample), std::move(next.pairedWith));
    });
    return true;
}

std::size_t FakeFrameDecoder::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::size_t FakeFrameDecoder::decodeCount() const {
    const std::lock_guard lock(mutex_);
    return decodes_;
}

std::size_t FakeFrameDecoder::resetCount() const {
    const std::lock_guard lock(mutex_);
    return resets_;
}

bool FakeFrameDecoder::isAttached() const {
    const std::lock_guard lock(mutex_);
    return !output_.expired();
}

} // namespace ov::testing
