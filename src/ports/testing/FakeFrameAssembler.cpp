/*
 * Records each call in a transcript and turns frame headers and written bytes into display
 * samples, with failures and refusals that a test sets beforehand. An accepted `beginFrame` stores
 * the header, empties the body and hands out the one sink; writes through it append to the body,
 * and `endFrame` closes the frame and builds the result. The sink takes the owner's mutex, so
 * writes and calls from different threads are serialised.
 */
#include "ports/testing/FakeFrameAssembler.h"

#include "ports/testing/BlankPicture.h"

namespace ov::testing {

void FakeFrameAssembler::note(std::string line) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back(std::move(line));
}

void FakeFrameAssembler::prepare(const StreamProfile&, CaptureGeneration generation) {
    std::optional<FrameAssemblyFailure> failure;
    {
        const std::lock_guard lock(mutex_);
        transcript_.push_back("prepare " + std::to_string(generation.value()));
        // Taking the failure out clears it, so a later `prepare` succeeds unless a new one is set.
        failure = std::exchange(preparationFailure_, std::nullopt);
    }
    if (failure) {
        throw *failure;
    }
}

FrameAssemblyStart FakeFrameAssembler::beginFrame(const wire::FrameHeader& header) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("begin " + std::to_string(header.sequence));
    // A refusal stays in force for later frames and leaves the stored header and body untouched.
    if (refusal_) {
        return *refusal_;
    }
    open_ = header;
    body_.clear();
    return &sink_;
}

FrameAssemblyResult FakeFrameAssembler::endFrame(FrameEnd end) {
    const std::lock_guard lock(mutex_);
    // Closes the frame on every path, so a second complete end logs "finish none".
    const auto header = std::exchange(open_, std::nullopt);
    if (end == FrameEnd::abandoned) {
        transcript_.push_back("abandon");
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
    }
    transcript_.push_back("finish " + (header ? std::to_string(header->sequence) : std::string("none")));
    // Checked before the missing header, so a set failure is used up even with no frame open. An
    // abandoned end returns earlier and keeps it.
    if (auto failure = std::exchange(frameFailure_, std::nullopt)) {
        return *failure;
    }
    if (!header) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
    }
    DisplaySample sample;
    sample.sequence = FrameSequenceNumber(header->sequence);
    sample.generation = CaptureGeneration(header->captureGeneration);
    sample.standsAlone = header->standsAlone();
    if (const auto* compressed = header->content.as<wire::CompressedPicture>()) {
        sample.codec = compressed->codec == wire::WireCodec::h264 ? CodecKind::h264 : CodecKind::hevc;
        sample.pictureSize = PixelSize{compressed->width, compressed->height};
        // The sample needs its own copy because the next accepted frame clears `body_`. The
        // lease's callback captures the pointer, which keeps the spanned bytes alive.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(body_);
        sample.sampleBuffer.compressed =
            std::make_shared<FrameLease>(nullptr, std::span<const std::uint8_t>(*bytes), FrameLease::Bytes{}, [bytes] {});
    } else {
        // Stays 1 by 1 when the content is neither compressed nor raw.
        PixelSize size{1, 1};
        if (const auto* raw = header->content.as<wire::RawPicture>()) {
            size = PixelSize{raw->width, raw->height};
        }
        sample.pictureSize = size;
        sample.sampleBuffer = DisplaySample::pictureSample(std::make_shared<BlankPicture>(size), header->sequence);
    }
    return sample;
}

void FakeFrameAssembler::failNextPreparation(FrameAssemblyFailure failure) {
    const std::lock_guard lock(mutex_);
    preparationFailure_ = failure;
}

void FakeFrameAssembler::refuseFrames(std::optional<FrameRefusal> refusal) {
    const std::lock_guard lock(mutex_);
    refusal_ = refusal;
}

void FakeFrameAssembler::failNextFrame(FrameAssemblyFailure failure) {
    const std::lock_guard lock(mutex_);
    frameFailure_ = failure;
}

std::vector<std::string> FakeFrameAssembler::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

void FakeFrameAssembler::clearTranscript() {
    const std::lock_guard lock(mutex_);
    transcript_.clear();
}

std::size_t FakeFrameAssembler::bytesWritten() const {
    const std::lock_guard lock(mutex_);
    // Still counts the last frame after `endFrame`: writes of 3 and 5 bytes give 8 until another
    // frame is accepted.
    return body_.size();
}

void FakeFrameAssembler::Sink::write(const wire::FrameBodyChunk& chunk) {
    const std::lock_guard lock(owner_.mutex_);
    owner_.body_.insert(owner_.body_.end(), chunk.bytes.begin(), chunk.bytes.end());
}

} // namespace ov::testing
