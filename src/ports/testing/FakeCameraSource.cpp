/*
 * Lets a test stand in for the camera and the H.264 encoder without any device or real
 * compression. Both record their calls as text, keep the queue and output given to `prepare`, and
 * post to that queue when the test asks for a frame, an answer or a failure. Before a successful
 * `prepare` there is no output, so those requests return false. Posting under the mutex cannot
 * deadlock, because `asio::post` never runs the handler inside the call.
 */
#include "ports/testing/FakeCameraSource.h"

#include "ports/testing/BlankPicture.h"

#include <asio/post.hpp>

namespace ov::testing {

namespace {

std::string sizeText(PixelSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

} // namespace

// Each call hands out a new queue and keeps no hold on it, so no state is pushed from here.
AsyncQueue<CameraSourceState> FakeCameraSource::stateUpdates() { return AsyncQueue<CameraSourceState>{}; }

void FakeCameraSource::prepare(asio::any_io_executor deliveringOn, std::shared_ptr<CameraSourceOutput> output) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("prepare");
    queue_ = std::move(deliveringOn);
    output_ = std::move(output);
}

void FakeCameraSource::start(const CameraCaptureRequest& request) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("start " + sizeText(request.raster) + " g" + std::to_string(request.generation.value()));
    request_ = request;
}

void FakeCameraSource::stop() {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("stop");
    // Only the request goes: `capture` returns false until the next `start`, while `report` still
    // posts.
    request_.reset();
}

bool FakeCameraSource::capture(FrameSequenceNumber sequence, MonotonicInstant at, std::optional<PixelSize> raster) {
    const std::lock_guard lock(mutex_);
    if (!output_ || !request_) {
        return false;
    }
    CapturedFrame frame;
    // A given raster changes the picture's size only; the generation stays the running request's.
    frame.lease = std::make_shared<FrameLease>(std::make_shared<BlankPicture>(raster.value_or(request_->raster)));
    frame.sequence = sequence;
    frame.generation = request_->generation;
    frame.captured = at;
    // The handler holds a plain `this`, so the camera must outlive the queue's pending work. The
    // frame is already filled in, so one posted before a restart still arrives with the old
    // generation.
    asio::post(queue_, [this, output = output_, frame = std::move(frame)]() mutable {
        output->cameraSourceDidCapture(*this, std::move(frame));
    });
    return true;
}

bool FakeCameraSource::report(CameraSourceEvent event) {
    const std::lock_guard lock(mutex_);
    if (!output_) {
        return false;
    }
    asio::post(queue_, [this, output = output_, event] { output->cameraSourceDidReport(*this, event); });
    return true;
}

std::vector<std::string> FakeCameraSource::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

std::optional<CameraCaptureRequest> FakeCameraSource::request() const {
    const std::lock_guard lock(mutex_);
    return request_;
}

// A number the test sets, 1 at first; encodes put off in `waiting_` do not change it.
std::int64_t FakeFrameEncoder::encodesInFlight() const {
    const std::lock_guard lock(mutex_);
    return inFlight_;
}

void FakeFrameEncoder::prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                               std::shared_ptr<FrameEncoderOutput> output) {
    const std::lock_guard lock(mutex_);
    const auto rate = target.averageBitRate();
    transcript_.push_back("prepare " + sizeText(target.raster) + " " +
                          std::to_string(rate ? rate->bitsPerSecond() : 0));
    // The call is already in the transcript, so failed attempts show there too. The throw leaves
    // any earlier queue and output in place and recurs on every call until the test clears the
    // failure.
    if (preparationFailure_) {
        throw *preparationFailure_;
    }
    queue_ = std::move(deliveringOn);
    output_ = std::move(output);
}

bool FakeFrameEncoder::changeAverageBitRate(BitRate rate) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("rate " + std::to_string(rate.bitsPerSecond()));
    return true;
}

// Builds a header whose lengths agree with filler bytes: a stand-alone frame has 8 + 16 = 24 of
// them, split into sections of 8 and 16, any other frame has 0 and 16. A picture without a raster
// counts as 640x480.
OutboundFrame FakeFrameEncoder::encodedFrame(const CapturedFrame& frame, bool standsAlone) {
    wire::FrameHeader header;
    wire::CompressedPicture picture;
    picture.codec = wire::WireCodec::h264;
    const PixelSize raster = frame.raster().value_or(PixelSize{640, 480});
    picture.width = static_cast<std::uint32_t>(raster.width);
    picture.height = static_cast<std::uint32_t>(raster.height);
    picture.unitLengthSize = 4;
    picture.parameterSetCount = standsAlone ? 1 : 0;
    picture.parameterSetsLength = standsAlone ? 8 : 0;
    picture.accessUnitLength = 16;
    header.content.value = picture;
    header.sequence = frame.sequence.value();
    header.captureGeneration = static_cast<std::uint32_t>(frame.generation.value());
    header.flags = standsAlone ? (wire::FrameFlags::standsAlone() | wire::FrameFlags::carriesParameterSets()) : wire::FrameFlags{};
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(picture.parameterSetsLength + picture.accessUnitLength, 0x5A);
    const std::span<const std::uint8_t> all(*bytes);
    // The two sections are spans and own nothing; the otherwise empty release handler captures
    // `bytes`, which keeps the storage alive for as long as the lease holds the handler.
    auto lease = std::make_shared<FrameLease>(nullptr, all.first(picture.parameterSetsLength),
                                              all.subspan(picture.parameterSetsLength), [bytes] {});
    return OutboundFrame{header, std::move(lease)};
}

EncodeOutcome FakeFrameEncoder::encode(const CapturedFrame& frame, const EncodeRequest& request) {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("encode " + std::to_string(frame.sequence.value()) + (request.standsAlone ? " alone" : ""));
    requests_.push_back(request);
    EncodeAnswer answer{encodedFrame(frame, request.standsAlone)};
    // Turning `later_` off does not flush what waits, so a newer encode can then be answered
    // before older ones.
    if (later_) {
        waiting_.push_back(std::move(answer));
        return EncodeOutcome::inProgress();
    }
    return EncodeOutcome::answered(std::move(answer));
}

void FakeFrameEncoder::invalidate() {
    const std::lock_guard lock(mutex_);
    transcript_.push_back("invalidate");
    // Drops answers not yet posted; one already on the queue still arrives, and `fail` still
    // works.
    waiting_.clear();
}

void FakeFrameEncoder::setEncodesInFlight(std::int64_t count) {
    const std::lock_guard lock(mutex_);
    inFlight_ = count;
}

void FakeFrameEncoder::answerLater(bool later) {
    const std::lock_guard lock(mutex_);
    later_ = later;
}

void FakeFrameEncoder::failPreparation(std::optional<FrameEncoderFailure> failure) {
    const std::lock_guard lock(mutex_);
    preparationFailure_ = failure;
}

bool FakeFrameEncoder::answerNext() {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty() || !output_) {
        return false;
    }
    // The capture moves the answer out right here, so `pop_front` below removes only an emptied
    // element.
    asio::post(queue_, [this, output = output_, answer = std::move(waiting_.front())]() mutable {
        output->frameEncoderDidAnswer(*this, std::move(answer));
    });
    waiting_.pop_front();
    return true;
}

bool FakeFrameEncoder::fail(FrameEncoderFailure failure) {
    const std::lock_guard lock(mutex_);
    if (!output_) {
        return false;
    }
    asio::post(queue_, [this, output = output_, failure] { output->frameEncoderDidFail(*this, failure); });
    return true;
}

std::vector<std::string> FakeFrameEncoder::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

std::vector<EncodeRequest> FakeFrameEncoder::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace ov::testing
