/*
 * Turns NV12 pictures into H.264 with libx264 and hands the result either to the output function
 * given at creation or to a handler passed with the frame. Settings gather in one `x264_param_t`
 * until `prepareToEncodeFrames` opens the encoder from it; frames are refused before that, and
 * `invalidate` ends the session for good. Both submit calls go through `encode`, which ties a
 * number to the picture, and `encode` and `completeFrames` pass what the library returns to
 * `deliver`, which finds the receiver by that number. Nothing here locks, so calls on one session
 * must not overlap.
 */
#include "video/encoder/X264CompressionSession.h"

#include "ports/frame/FrameRecords.h"
#include "video/colour/ColourAttachments.h"
#include "video/compressed/CompressedSampleBuilder.h"
#include "video/encoder/CompressionOutputRouter.h"
#include "wire/media/CameraFrame.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <variant>

extern "C" {
#include <x264.h>
}

namespace ov::video {

// Keeps the libx264 struct out of the header, which only declares this type and `x264_t`.
struct X264CompressionSession::Parameters {
    x264_param_t values{};
};

namespace {

constexpr std::int32_t propertyNotSupported = X264CompressionSession::propertyNotSupportedStatus;
constexpr std::int32_t badValue = invalidSettingsStatus;

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a plain cast would
// turn negative.
int clampedInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/// The average rate in kilobits, with the VBV at the same rate over one second: libx264 changes the
/// rate of an open encoder only while its VBV is on.
bool setRate(x264_param_t& p, std::int64_t bitsPerSecond) {
    if (bitsPerSecond <= 0) {
        return false;
    }
    // Whole kilobits, rounded down but never to 0: 2,500,999 gives 2500 and 500 gives 1. A VBV of
    // 0 would count as switched off.
    const int kilobits = clampedInt(std::max<std::int64_t>(bitsPerSecond / 1000, 1));
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kilobits;
    p.rc.i_vbv_max_bitrate = kilobits;
    p.rc.i_vbv_buffer_size = kilobits;
    return true;
}

/// A colour code libx264 names (its name tables are indexed by the H.273 code).
template <std::size_t N>
bool isNamedCode(const char* const (&names)[N], std::int64_t code) {
    // The tables end with a null entry.
    return code >= 0 && static_cast<std::size_t>(code) + 1 < N && names[code] != nullptr && names[code][0] != '\0';
}

} // namespace

// `output` decides the mode for the session's whole life: with one, only `submit` takes frames;
// with an empty one, only `submitWithOutputHandler` does.
X264CompressionSession::X264CompressionSession(const CompressionSettings& settings, Output output)
    : settings_(settings), output_(std::move(output)), parameters_(std::make_unique<Parameters>()) {}

// Closes without flushing, so frames the library still holds are lost unless `completeFrames` ran
// first. After `invalidate` the pointer is null and nothing is closed twice.
X264CompressionSession::~X264CompressionSession() {
    if (encoder_ != nullptr) {
        x264_encoder_close(encoder_);
    }
}

CompressionSessionFactory::Attempt X264CompressionSession::create(const CompressionSettings& settings,
                                                                  const EncoderSpecification& specification, Output output) {
    if (settings.codec != CompressedCodec::h264) {
        return {nullptr, CompressionSessionFactory::noEncoderStatus};
    }
    // The constructor is private and `std::make_unique` cannot reach it, hence the plain `new`.
    std::unique_ptr<X264CompressionSession> session(new X264CompressionSession(settings, std::move(output)));
    auto& p = session->parameters_->values;
    const std::string preset(specification.preset);
    const std::string tune(specification.tune.value_or(""));
    // Fills the whole struct, so it must come before the assignments below; run later, it would
    // overwrite them. An unknown preset or tune name fails here.
    if (x264_param_default_preset(&p, preset.c_str(), specification.tune ? tune.c_str() : nullptr) < 0) {
        return {nullptr, badValue};
    }
    p.i_csp = X264_CSP_NV12;
    p.i_width = clampedInt(settings.raster.width);
    p.i_height = clampedInt(settings.raster.height);
    // Presentation times are the capture instants in nanoseconds; the rate control paces by the
    // frame rate, not by them (variable-rate input would also hold every frame back by one).
    p.b_vfr_input = 0;
    p.i_timebase_num = 1;
    p.i_timebase_den = 1'000'000'000;
    p.b_repeat_headers = 1;
    // `describeStream` relies on this being off: it skips exactly 4 length bytes at the head of
    // each unit.
    p.b_annexb = 0;
    p.i_log_level = X264_LOG_NONE;
    p.vui.b_fullrange = 0;
    p.vui.i_chroma_loc = 0;
    // Read after the tune is applied, so allowing frame reordering later restores this count. A
    // tune that sets no B-frames keeps it at 0 even when reordering is allowed.
    session->presetBFrames_ = p.i_bframe;
    // Opened once to learn whether the library takes this configuration; preparing opens the
    // encoder again with every property the session gets meanwhile.
    x264_t* probe = x264_encoder_open(&p);
    if (probe == nullptr) {
        return {nullptr, badValue};
    }
    x264_encoder_close(probe);
    return {std::move(session), 0};
}

CompressionSessionFactory::CreationAttempt X264CompressionSession::attempts(const CompressionSettings& settings, Output output) {
    // Each call copies `output` instead of moving it, so one attempt function can run more than
    // once, with either value of `lowLatency`.
    return [settings, output = std::move(output)](bool lowLatency) {
        return create(settings, CompressionSessionFactory::encoderSpecification(lowLatency), output);
    };
}

X264CompressionSession::Output X264CompressionSession::routerOutput(CompressionOutputRouter& router) {
    // Holds the router by reference, so the router must outlive the session and each copy of this
    // function.
    return [&router](std::uint64_t token, const EncodedPicture& picture) { router.finish(token, 0, 0, &picture); };
}

std::int32_t X264CompressionSession::setProperty(const SessionProperty& property) {
    if (invalidated_) {
        return invalidSessionStatus;
    }
    return prepared_ ? setWhilePrepared(property) : setBeforePreparing(property);
}

// Edits the stored parameters only; they take effect when `prepareToEncodeFrames` opens the
// encoder. Range checks come before the write, so a value out of range leaves the earlier setting
// in place.
std::int32_t X264CompressionSession::setBeforePreparing(const SessionProperty& property) {
    auto& p = parameters_->values;
    const auto value = property.value;
    switch (property.key) {
    case SessionPropertyKey::realTime:
        // Threads that share each frame finish it within its own encode call.
        p.b_sliced_threads = value != 0 ? 1 : 0;
        return 0;
    case SessionPropertyKey::allowFrameReordering:
        p.i_bframe = value != 0 ? presetBFrames_ : 0;
        return 0;
    case SessionPropertyKey::profileLevel:
        if (value != static_cast<std::int64_t>(ProfileLevel::h264HighAutoLevel)) {
            return propertyNotSupported;
        }
        p.i_level_idc = -1; // the level follows from the raster and the rate
        return x264_param_apply_profile(&p, "high") < 0 ? badValue : 0;
    case SessionPropertyKey::maxKeyFrameInterval:
        if (value <= 0) {
            return badValue;
        }
        // Only noted here: the limit in seconds needs the frame rate, which may be set later, so
        // `prepareToEncodeFrames` combines the two limits and the order of the calls does not
        // matter.
        keyFrameIntervalFrames_ = value;
        return 0;
    case SessionPropertyKey::maxKeyFrameIntervalDuration:
        if (value <= 0) {
            return badValue;
        }
        keyFrameIntervalSeconds_ = value;
        return 0;
    case SessionPropertyKey::maxFrameDelayCount:
        if (value < 0) {
            return badValue;
        }
        p.rc.i_lookahead = clampedInt(value); // the library holds at most its own largest lookahead
        // With no delay allowed, the lookahead thread's own buffer must be off as well, since it
        // would also hold frames back.
        p.i_sync_lookahead = value == 0 ? 0 : X264_SYNC_LOOKAHEAD_AUTO;
        if (value == 0) {
            p.rc.b_mb_tree = 0; // the macroblock tree needs frames ahead
        }
        return 0;
    case SessionPropertyKey::averageBitRate:
        return setRate(p, value) ? 0 : badValue;
    case SessionPropertyKey::expectedFrameRate:
        // The upper bound is that of `i_fps_num`, an unsigned 32-bit field; a larger value would
        // wrap in the cast.
        if (value <= 0 || value > std::numeric_limits<std::uint32_t>::max()) {
            return badValue;
        }
        p.i_fps_num = static_cast<std::uint32_t>(value);
        p.i_fps_den = 1;
        return 0;
    case SessionPropertyKey::referenceBufferCount:
        if (value <= 0) {
            return badValue;
        }
        // Can only lower the count already in place: with 3 there, 2 gives 2, while 16 leaves 3.
        p.i_frame_reference = clampedInt(std::min<std::int64_t>(p.i_frame_reference, value));
        return 0;
    case SessionPropertyKey::colourPrimaries:
        // Code 1 (BT.709) passes, while 3, a reserved code with an empty name in the table, is
        // refused.
        if (!isNamedCode(x264_colorprim_names, value)) {
            return badValue;
        }
        p.vui.i_colorprim = clampedInt(value);
        return 0;
    case SessionPropertyKey::transferFunction:
        if (!isNamedCode(x264_transfer_names, value)) {
            return badValue;
        }
        p.vui.i_transfer = clampedInt(value);
        return 0;
    case SessionPropertyKey::yCbCrMatrix:
        if (!isNamedCode(x264_colmatrix_names, value)) {
            return badValue;
        }
        p.vui.i_colmatrix = clampedInt(value);
        return 0;
    }
    return propertyNotSupported;
}

std::int32_t X264CompressionSession::setWhilePrepared(const SessionProperty& property) {
    auto& p = parameters_->values;
    switch (property.key) {
    case SessionPropertyKey::averageBitRate: {
        // Works on a copy, so a rate that is refused leaves the stored parameters matching what
        // the open encoder uses.
        auto changed = p;
        if (!setRate(changed, property.value)) {
            return badValue;
        }
        if (x264_encoder_reconfig(encoder_, &changed) < 0) {
            return badValue;
        }
        p = changed;
        return 0;
    }
    case SessionPropertyKey::expectedFrameRate:
        // The rate control keeps the frame rate the encoder was opened with.
        return p.i_fps_den == 1 && static_cast<std::int64_t>(p.i_fps_num) == property.value ? 0 : propertyNotSupported;
    default: return propertyNotSupported;
    }
}

// Opens the encoder from the gathered parameters. A second call returns 0 and changes nothing;
// after a failed open the session stays unprepared, so properties can still be changed and the
// call repeated.
std::int32_t X264CompressionSession::prepareToEncodeFrames() {
    if (invalidated_) {
        return invalidSessionStatus;
    }
    if (prepared_) {
        return 0;
    }
    auto& p = parameters_->values;
    if (keyFrameIntervalFrames_ || keyFrameIntervalSeconds_) {
        // A missing frame limit starts at the largest value, so the minimum below then picks the
        // limit in seconds. With neither limit set, the preset's interval stays.
        auto frames = keyFrameIntervalFrames_.value_or(std::numeric_limits<std::int64_t>::max());
        if (keyFrameIntervalSeconds_ && p.i_fps_den > 0) {
            // At 30 frames per second, 2 seconds allow 60 frames, so a frame limit of 120 becomes
            // 60. A fractional rate is rounded down, but to at least 1, which also keeps the
            // division below from dividing by zero.
            const auto perSecond = std::max<std::int64_t>(1, p.i_fps_num / p.i_fps_den);
            // Tests for overflow by dividing before it multiplies, since overflow of a signed
            // integer is undefined.
            const auto limit = *keyFrameIntervalSeconds_ > std::numeric_limits<std::int64_t>::max() / perSecond
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : *keyFrameIntervalSeconds_ * perSecond;
            frames = std::min(frames, limit);
        }
        p.i_keyint_max = clampedInt(std::max<std::int64_t>(frames, 1));
    }
    encoder_ = x264_encoder_open(&p);
    if (encoder_ == nullptr) {
        return badValue;
    }
    prepared_ = true;
    // Only samples given to handlers carry a format description, so a session with an output
    // function skips this. It needs the open encoder, which supplies the parameter sets.
    if (!output_) {
        describeStream();
    }
    return 0;
}

void X264CompressionSession::describeStream() {
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder_, &nals, &count) < 0) {
        return;
    }
    std::vector<std::vector<std::uint8_t>> sets;
    for (int index = 0; index < count; ++index) {
        const auto& nal = nals[index];
        // Without start codes, each unit opens with its 4-byte length.
        if ((nal.i_type == NAL_SPS || nal.i_type == NAL_PPS) && nal.i_payload > 4) {
            // `i_payload` counts the prefix too: a unit of 28 bytes yields a set of 24.
            sets.emplace_back(nal.p_payload + 4, nal.p_payload + nal.i_payload);
        }
    }
    try {
        const auto section = wire::ParameterSetSection::encode(sets);
        // The 4 is the size of the length prefix, and left chroma matches the `i_chroma_loc` of 0
        // written into the stream; each pair must change together.
        auto made = CompressedSampleBuilder::makeFormat(CompressedCodec::h264, section, static_cast<std::uint8_t>(sets.size()),
                                                        4, wireColourTags(settings_.colourTags, wire::WireChromaLocation::left));
        if (auto* format = std::get_if<std::shared_ptr<const CompressedFormatDescription>>(&made)) {
            format_ = std::move(*format);
        }
    } catch (const std::exception&) {
        format_.reset(); // a stream the session cannot describe: its samples carry no format
    }
}

std::optional<std::int64_t> X264CompressionSession::referenceFrameCount() const {
    if (encoder_ == nullptr) {
        return std::nullopt;
    }
    // Asks the encoder rather than `parameters_`, because libx264 may adjust the count when it
    // opens.
    x264_param_t used;
    x264_encoder_parameters(encoder_, &used);
    return used.i_frame_reference;
}

// Frames still inside the library are discarded and waiting handlers are destroyed without being
// called, so `completeFrames` has to run first if they matter. Nothing resets `invalidated_`.
void X264CompressionSession::invalidate() {
    if (encoder_ != nullptr) {
        x264_encoder_close(encoder_);
        encoder_ = nullptr;
    }
    invalidated_ = true;
    handlers_.clear();
}

std::int64_t X264CompressionSession::delayedFrames() const noexcept {
    return encoder_ != nullptr ? x264_encoder_delayed_frames(encoder_) : 0;
}

std::int32_t X264CompressionSession::submit(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                                            std::uint64_t token) {
    if (!output_) {
        return badValue; // a session without a router takes frames only with a handler
    }
    return encode(picture, presentationNanoseconds, standsAlone, token);
}

std::int32_t X264CompressionSession::submitWithOutputHandler(const PixelBuffer& picture, std::int64_t presentationNanoseconds,
                                                             bool standsAlone, FrameOutputHandler handler) {
    if (output_ || !handler) {
        return badValue;
    }
    const auto tag = nextHandlerTag_++;
    // Queued before encoding, because `encode` may deliver this very frame before it returns and
    // `deliver` looks the handler up by tag.
    handlers_.emplace_back(tag, std::move(handler));
    const auto status = encode(picture, presentationNanoseconds, standsAlone, tag);
    if (status != 0) {
        // A refused frame is never delivered; its handler goes unheard.
        const auto refused = std::find_if(handlers_.begin(), handlers_.end(), [tag](const auto& entry) { return entry.first == tag; });
        if (refused != handlers_.end()) {
            handlers_.erase(refused);
        }
    }
    return status;
}

std::int32_t X264CompressionSession::encode(const PixelBuffer& picture, std::int64_t presentationNanoseconds, bool standsAlone,
                                            std::uint64_t tag) {
    if (invalidated_) {
        return invalidSessionStatus;
    }
    if (!prepared_) {
        return badValue;
    }
    // A picture may be larger than the raster: libx264 reads the raster's area from the top left,
    // so a 1920x1088 buffer serves a 1920x1080 session. A smaller one would be read past its end.
    if (picture.layout() != PixelLayout::nv12VideoRange || picture.planeCount() < 2 ||
        picture.size().width < settings_.raster.width || picture.size().height < settings_.raster.height) {
        return badValue;
    }
    x264_picture_t input;
    x264_picture_init(&input);
    input.img.i_csp = X264_CSP_NV12;
    input.img.i_plane = 2;
    for (int plane = 0; plane < 2; ++plane) {
        const auto bytes = picture.plane(static_cast<std::size_t>(plane));
        input.img.plane[plane] = bytes.bytes.data();
        input.img.i_stride[plane] = clampedInt(static_cast<std::int64_t>(bytes.stride));
    }
    // libx264 expects strictly rising times. Nothing here corrects them, so the caller has to
    // provide that.
    input.i_pts = presentationNanoseconds;
    input.i_type = standsAlone ? X264_TYPE_IDR : X264_TYPE_AUTO;
    // The tag rides with the picture, so output is matched to its frame even when the library
    // hands pictures back later than it takes them.
    input.opaque = reinterpret_cast<void*>(static_cast<std::uintptr_t>(tag));
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t output;
    // A size of 0 means that no picture came out this time. What does come out may belong to an
    // earlier frame than the one passed in, so `deliver` gets the tag from `output`, not from
    // `input`.
    const int size = x264_encoder_encode(encoder_, &nals, &count, &input, &output);
    if (size < 0) {
        return EncoderStatus::encoderMalfunction;
    }
    if (size > 0 && count > 0) {
        // The units of one picture lie back to back in the library's buffer.
        deliver(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(output.opaque)),
                EncodedPicture{std::span<const std::uint8_t>(nals[0].p_payload, static_cast<std::size_t>(size)),
                               output.b_keyframe != 0});
    }
    return 0; // a frame held back comes out with a later one, or when frames are completed
}

void X264CompressionSession::completeFrames() {
    // The pointer is checked on each pass, so a receiver that invalidates the session during a
    // delivery ends the loop.
    while (encoder_ != nullptr && x264_encoder_delayed_frames(encoder_) > 0) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t output;
        // A null picture asks the library for a frame it holds without giving it a new one.
        const int size = x264_encoder_encode(encoder_, &nals, &count, nullptr, &output);
        if (size < 0) {
            // Stops here because the delayed count might not fall after an error, and the loop
            // would then not end. Frames still held stay undelivered.
            return;
        }
        if (size > 0 && count > 0) {
            deliver(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(output.opaque)),
                    EncodedPicture{std::span<const std::uint8_t>(nals[0].p_payload, static_cast<std::size_t>(size)),
                                   output.b_keyframe != 0});
        }
    }
}

void X264CompressionSession::deliver(std::uint64_t tag, const EncodedPicture& picture) {
    if (output_) {
        output_(tag, picture);
        return;
    }
    // Searched by tag, not taken from the front, because B-frames change the order: pictures 1, 2,
    // 3 come out as 1, 3, 2 when 2 is a B-frame.
    const auto entry = std::find_if(handlers_.begin(), handlers_.end(), [tag](const auto& held) { return held.first == tag; });
    if (entry == handlers_.end()) {
        return;
    }
    // Taken out of the queue before the call, so a handler that submits another frame or
    // invalidates the session does not disturb the entry in use or destroy itself while running.
    auto handler = std::move(entry->second);
    handlers_.erase(entry);
    const EncodedSample sample{picture, format_};
    handler(0, 0, &sample);
}

} // namespace ov::video
