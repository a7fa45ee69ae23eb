/*
 * Collects the body of one compressed frame at a time into two buffers and turns it into a sample
 * for display. `prepare` fixes the stream, `beginFrame` admits or refuses a header and lends out a
 * sink, and the sink appends chunks under its frame's token. `endFrame` then takes the frame out,
 * follows its parameter sets and builds the sample. These steps share `AssemblyState` behind one
 * lock, but the format and sample are built outside it, on buffers moved out of the state. After a
 * lost or broken frame, `awaitsStandAloneFrame` makes `beginFrame` refuse frames until one arrives
 * that stands alone.
 */
#include "video/compressed/CompressedFrameAssembler.h"

#include "core/quality/H264LevelLimits.h"
#include "core/stream/StreamProfile.h"
#include "video/compressed/CompressedSampleBuilder.h"
#include "wire/framing/MessageReader.h"

#include <fmt/format.h>

namespace ov::video {

std::string_view displayName(CompressedCodec codec) noexcept { return codec == CompressedCodec::hevc ? "HEVC" : "H.264"; }

HardwareDecodeCapability HardwareDecodeCapability::fixed(std::vector<FormatOffer> offers) {
    // The empty second member means there is nothing to wait for:
    // `CompressedFrameAssembler::settle` tests for it and returns at once.
    return {[offers = std::move(offers)] { return offers; }, {}};
}

/// The sink of one accepted frame: writes under its frame's token only.
class CompressedFrameAssembler::Sink final : public FrameBodySink {
public:
    /// `state` is the assembler's, which keeps every sink it made and so outlives them.
    Sink(std::uint64_t token, LockedValue<AssemblyState>& state) : token_(token), state_(state) {}
    void write(const wire::FrameBodyChunk& chunk) override {
        state_.withLock([&](AssemblyState& state) { state.write(chunk, token_); });
    }

private:
    // Ties the sink to one frame. Once that frame has ended or been replaced, the state holds no
    // frame with this token and ignores the sink's writes.
    std::uint64_t token_;
    LockedValue<AssemblyState>& state_;
};

void CompressedFrameAssembler::AssemblyState::dropFrame() {
    // A frame still in progress here never reached `endFrame`, so frames after it may refer to a
    // picture that never came. With none in progress nothing was lost, and the flag stays as it
    // is.
    if (frame) {
        frame.reset();
        decoding.awaitsStandAloneFrame = true;
    }
}

// Appends a chunk to its section's buffer. Within a section the chunks must follow one another
// without gap or overlap, while the two sections may alternate. The caller gets no error: a bad
// chunk marks the frame as broken, later chunks are ignored, and `takeFinishedFrame` drops the
// frame at its end.
void CompressedFrameAssembler::AssemblyState::write(const wire::FrameBodyChunk& chunk, std::uint64_t token) {
    if (!frame || frame->token != token || frame->isBroken) {
        return;
    }
    auto* buffer = chunk.section == 0 ? &parameterSetBuffer : chunk.section == 1 ? &accessUnitBuffer : nullptr;
    const std::uint64_t limit = chunk.section == 0 ? frame->picture.parameterSetsLength : frame->picture.accessUnitLength;
    // With 100 bytes held and a limit of 150, a chunk of 50 bytes at offset 100 fits; one at
    // offset 90 or 110, or one of 51 bytes, breaks the frame. The offset is compared with the
    // buffer's size first, so the sum is made from a real size and not from an arbitrary number
    // off the wire.
    if (buffer == nullptr || chunk.offset != buffer->size() || chunk.offset + chunk.bytes.size() > limit) {
        frame->isBroken = true;
        return;
    }
    buffer->insert(buffer->end(), chunk.bytes.begin(), chunk.bytes.end());
}

// Allows one and a half bytes per pixel plus 1 MiB: 1920 × 1080 gives 3,110,400 + 1,048,576 =
// 4,158,976 bytes. Negative sides count as 0, as they would otherwise turn into huge unsigned
// numbers.
std::uint64_t CompressedFrameAssembler::largestAccessUnit(PixelSize raster) noexcept {
    const auto pixels = static_cast<std::uint64_t>(std::max<std::int64_t>(raster.width, 0)) *
                        static_cast<std::uint64_t>(std::max<std::int64_t>(raster.height, 0));
    return 3 * (pixels / 2) + 1'048'576;
}

// The decoder is made from the member `log_`, since the parameter has been moved from by then. The
// class must therefore keep `log_` declared before `decoder_`.
CompressedFrameAssembler::CompressedFrameAssembler(std::shared_ptr<LogSink> log, std::shared_ptr<ClockService> clock,
                                                   HardwareDecodeCapability capability, bool decodesPictures,
                                                   int decoderThreads)
    : capability_(std::move(capability)), log_(std::move(log)),
      state_(AssemblyState{}),
      decoder_(decodesPictures ? CompressedFrameDecoder::make(log_, std::move(clock), decoderThreads) : nullptr) {}

CompressedFrameAssembler::~CompressedFrameAssembler() = default;

asio::awaitable<void> CompressedFrameAssembler::settle() {
    if (capability_.settle) {
        co_await capability_.settle();
    }
}

// Checks everything before it touches the state, so a stream refused with an exception leaves the
// earlier stream and its frame as they were.
void CompressedFrameAssembler::prepare(const StreamProfile& profile, CaptureGeneration generation) {
    const auto* encoding = profile.encoding.compressedEncoding();
    if (encoding == nullptr) {
        throw FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream);
    }
    // Asked again for each stream, because the capability's offers may have changed since the last
    // one.
    const auto offers = capability_.offers();
    const auto offer = std::find_if(offers.begin(), offers.end(), [&](const FormatOffer& candidate) {
        return candidate.format == OfferedFormat::compressed(encoding->codec);
    });
    if (offer == offers.end()) {
        throw FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream);
    }
    const auto raster = profile.raster;
    const auto side = [](std::int64_t value) { return value >= 2 && value <= 16'384 && value % 2 == 0; };
    bool encodable = side(raster.width) && side(raster.height);
    if (encodable && encoding->codec == CompressedCodec::h264) {
        encodable = H264LevelLimits::macroblockCount(raster) <= H264LevelLimits::macroblockCount(H264LevelLimits::maximumSize);
    }
    if (!encodable || !offer->limits.admitsInEitherOrientation(raster, encoding->frameRateLimit)) {
        throw FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream);
    }
    const PreparedStream stream{encoding->codec, raster, generation};
    state_.withLock([&](AssemblyState& state) {
        state.dropFrame();
        // A new generation with the same codec and raster keeps the decoding context, so its first
        // frame may still rely on the parameter sets already known. Another codec or raster makes
        // them useless.
        if (!state.stream || state.stream->codec != stream.codec || state.stream->raster != stream.raster) {
            state.decoding = DecodingContext{};
        }
        state.stream = stream;
    });
}

FrameAssemblyStart CompressedFrameAssembler::beginFrame(const wire::FrameHeader& header) {
    const auto admission = state_.withLock([&](AssemblyState& state) -> std::variant<std::uint64_t, FrameRefusal> {
        // Whatever was in progress is given up first, even when the new header is then refused.
        state.dropFrame();
        if (!state.stream) {
            return FrameRefusal::notPrepared;
        }
        const auto& stream = *state.stream;
        // The signed difference of 32-bit counters survives a wrap: a prepared generation of 2
        // against 4294967295 in the header gives 3, so the header is older. Prepared 4 against 5
        // gives -1, so the header is ahead.
        const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(stream.generation.value()) -
                                                          header.captureGeneration);
        // A late frame of an earlier generation says nothing about the current stream, so the
        // decoding context is not marked here, unlike in the refusals below.
        if (difference > 0) {
            return FrameRefusal::staleGeneration;
        }
        if (difference < 0) {
            state.decoding.awaitsStandAloneFrame = true;
            return FrameRefusal::doesNotMatchAnnouncement;
        }
        const auto* picture = header.content.as<wire::CompressedPicture>();
        const auto codec = stream.codec == CompressedCodec::h264 ? wire::WireCodec::h264 : wire::WireCodec::hevc;
        if (picture == nullptr || picture->codec != codec || std::int64_t{picture->width} != stream.raster.width ||
            std::int64_t{picture->height} != stream.raster.height ||
            picture->accessUnitLength > largestAccessUnit(stream.raster) ||
            picture->parameterSetsLength > maximumParameterSetsLength) {
            state.decoding.awaitsStandAloneFrame = true;
            return FrameRefusal::doesNotMatchAnnouncement;
        }
        const bool standsAlone = header.standsAlone();
        // A stand-alone frame passes whatever the flag says. Admission does not clear the flag;
        // `displaySampleOf` does, once a sample has really been made.
        if (!standsAlone && state.decoding.awaitsStandAloneFrame) {
            return FrameRefusal::awaitingStandAloneFrame;
        }
        const auto token = state.nextToken++;
        state.parameterSetBuffer.clear();
        state.accessUnitBuffer.clear();
        // Both lengths were checked against what the prepared raster can need, so this reserves
        // no more than that before the bytes arrive.
        state.parameterSetBuffer.reserve(picture->parameterSetsLength);
        state.accessUnitBuffer.reserve(picture->accessUnitLength);
        state.frame = FrameInProgress{token, header.sequence, standsAlone,
                                      header.flags.contains(wire::FrameFlags::carriesParameterSets()), *picture, false};
        return token;
    });
    if (const auto* refusal = std::get_if<FrameRefusal>(&admission)) {
        return *refusal;
    }
    // The previous sink is kept for one more admitted frame, so a pointer to it stays valid
    // through this call; the one before it is destroyed here. The assembler owns the sinks, and
    // callers only borrow them.
    retiredSink_ = std::move(sink_);
    sink_ = std::make_unique<Sink>(std::get<std::uint64_t>(admission), state_);
    return sink_.get();
}

namespace {

using AssemblyState = CompressedFrameAssembler::AssemblyState;
using DecodingContext = CompressedFrameAssembler::DecodingContext;

/// A frame taken whole out of the assembly state, with the stream and decoding context it was
/// assembled under and the buffers its bytes were written into.
struct FinishedFrame {
    CompressedFrameAssembler::FrameInProgress frame;
    CompressedFrameAssembler::PreparedStream stream;
    DecodingContext decoding;
    std::vector<std::uint8_t> parameterSetSection;
    std::vector<std::uint8_t> accessUnit;
};

/// Takes the frame out of the state when it came whole; a broken or short one is dropped, and the
/// stream then waits for a frame that stands alone.
std::optional<FinishedFrame> takeFinishedFrame(AssemblyState& state) {
    if (!state.frame || !state.stream) {
        return std::nullopt;
    }
    auto frame = *state.frame;
    state.frame.reset();
    // Testing for too few bytes is enough: `write` breaks a frame before a buffer can pass its
    // announced length, so both sizes match exactly once this check is passed.
    if (frame.isBroken || state.parameterSetBuffer.size() < frame.picture.parameterSetsLength ||
        state.accessUnitBuffer.size() < frame.picture.accessUnitLength) {
        state.decoding.awaitsStandAloneFrame = true;
        return std::nullopt;
    }
    return FinishedFrame{frame, *state.stream, state.decoding, std::move(state.parameterSetBuffer),
                         std::move(state.accessUnitBuffer)};
}

/// Brings the decoding context in step with the frame's parameter sets: kept when the frame carries
/// none or the same ones, remade (`newFormat`) when they changed. On failure the context is cleared
/// and the failure returned.
std::optional<FrameAssemblyFailure> followParameterSets(const FinishedFrame& finished, DecodingContext& context,
                                                        bool& newFormat) {
    const auto& picture = finished.frame.picture;
    if (!finished.frame.carriesParameterSets) {
        // Without parameter sets in the frame or from an earlier one, there is no format to
        // describe the picture with.
        if (!context.format) {
            context = DecodingContext{};
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::invalidParameterSets);
        }
        return std::nullopt;
    }
    // Sets that merely repeat do not begin a new format. The unit length size and the colour are
    // compared too, because the format is built from them as well as from the bytes.
    if (context.format && context.parameterSetSection && *context.parameterSetSection == finished.parameterSetSection &&
        context.unitLengthSize == picture.unitLengthSize && context.colour == picture.colour) {
        return std::nullopt;
    }
    auto made = CompressedSampleBuilder::makeFormat(finished.stream.codec, finished.parameterSetSection,
                                                    picture.parameterSetCount, picture.unitLengthSize, picture.colour);
    if (auto* failure = std::get_if<FrameAssemblyFailure>(&made)) {
        context = DecodingContext{};
        return *failure;
    }
    auto format = std::get<std::shared_ptr<const CompressedFormatDescription>>(std::move(made));
    // `beginFrame` compared only the size stated in the header. This catches parameter sets that
    // describe a picture of another size.
    if (format->dimensions != finished.stream.raster) {
        context = DecodingContext{};
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::unsupportedStream);
    }
    // The section's bytes are held through a shared pointer, so copying the context for each frame
    // does not copy them again.
    context = DecodingContext{std::move(format),
                              std::make_shared<const std::vector<std::uint8_t>>(finished.parameterSetSection),
                              picture.unitLengthSize, picture.colour, true};
    newFormat = true;
    return std::nullopt;
}

/// The frame's access unit as a display sample in the context's format; a failure leaves the
/// stream waiting for a frame that stands alone.
FrameAssemblyResult displaySampleOf(const FinishedFrame& finished, DecodingContext& context, bool newFormat) {
    auto sample = CompressedSampleBuilder::makeSample(finished.accessUnit, context.format, finished.frame.standsAlone);
    if (auto* failure = std::get_if<FrameAssemblyFailure>(&sample)) {
        context.awaitsStandAloneFrame = true;
        return *failure;
    }
    context.awaitsStandAloneFrame = false;
    DisplaySample display;
    display.sampleBuffer = std::get<SampleBuffer>(std::move(sample));
    display.sequence = FrameSequenceNumber(finished.frame.sequence);
    display.generation = finished.stream.generation;
    display.codec = finished.stream.codec == CompressedCodec::h264 ? CodecKind::h264 : CodecKind::hevc;
    display.pictureSize = finished.stream.raster;
    display.standsAlone = finished.frame.standsAlone;
    display.beginsNewFormat = newFormat;
    return display;
}

} // namespace

FrameAssemblyResult CompressedFrameAssembler::endFrame(FrameEnd end) {
    if (end == FrameEnd::abandoned) {
        // The frames after a lost one depend on it: decoding starts again at a stand-alone frame.
        state_.withLock([](AssemblyState& state) {
            state.frame.reset();
            state.decoding.awaitsStandAloneFrame = true;
        });
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
    }
    auto taken = state_.withLock([&](AssemblyState& state) { return takeFinishedFrame(state); });
    if (!taken) {
        return FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody);
    }
    auto& finished = *taken;
    // Works on a copy, so the lock is free while the format and sample are built, and the state
    // sees the new context only once it is complete.
    auto context = finished.decoding;
    bool newFormat = false;
    auto failure = followParameterSets(finished, context, newFormat);
    FrameAssemblyResult result =
        failure ? FrameAssemblyResult(std::move(*failure)) : displaySampleOf(finished, context, newFormat);
    // Kept apart because `context` may be moved away below, while the log line is written after
    // the lock is released.
    const auto format = newFormat ? context.format : nullptr;
    state_.withLock([&](AssemblyState& state) {
        // `prepare` may have set another stream while the lock was free, and this context must not
        // leak into it. The result is still returned, carrying the generation it was assembled
        // under.
        if (state.stream == finished.stream) {
            state.decoding = std::move(context);
        }
        // Clearing keeps the capacity, so the next frame can reuse the memory. The buffers replace
        // whatever the state holds, so a new `beginFrame` must wait until this call has returned.
        finished.parameterSetSection.clear();
        finished.accessUnit.clear();
        state.parameterSetBuffer = std::move(finished.parameterSetSection);
        state.accessUnitBuffer = std::move(finished.accessUnit);
    });
    if (format) {
        log_->info(LogCategory::compressedVideo,
                   fmt::format("Format for {} {}×{}: {}", displayName(format->codec), finished.stream.raster.width,
                               finished.stream.raster.height,
                               FormatColourDescription::text(FormatColourDescription::describe(*format))));
    }
    return result;
}

} // namespace ov::video
