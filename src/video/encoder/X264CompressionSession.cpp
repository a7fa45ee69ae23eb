#include "video/encoder/X264CompressionSession.h"

#include "video/colour/ColourAttachments.h"
#include "video/encoder/CompressionOutputRouter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

extern "C" {
#include <x264.h>
}

namespace ov::video {

struct X264CompressionSession::Parameters {
    x264_param_t values{};
};

namespace {

int kilobitsOf(BitRate rate) {
    return static_cast<int>(std::clamp<std::int64_t>(rate.bitsPerSecond() / 1000, 1, std::numeric_limits<int>::max()));
}

void setRate(x264_param_t& p, const CompressionSettings& settings) {
    const auto kilobits = kilobitsOf(settings.averageBitRate);
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kilobits;
    p.rc.i_vbv_max_bitrate = kilobits;
    p.rc.i_vbv_buffer_size = kilobits;
    p.i_fps_num = static_cast<std::uint32_t>(std::max<std::int64_t>(1, settings.frameRate.framesPerSecond()));
    p.i_fps_den = 1;
}

} // namespace

X264CompressionSession::X264CompressionSession(const CompressionSettings& settings, std::int64_t keyFrameIntervalSeconds,
                                               Output output)
    : output_(std::move(output)), settings_(settings),
      rateControl_(settings.usesLowLatencyRateControl ? RateControl::lowLatency : RateControl::regular),
      parameters_(std::make_unique<Parameters>()) {
    if (settings.codec != CompressedCodec::h264) {
        throw FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable);
    }
    // A required hardware encoder is met by libx264: it is this platform's camera encoder, and at
    // camera rasters it keeps up in real time on any machine that runs the display.
    auto& p = parameters_->values;
    if (x264_param_default_preset(&p, "veryfast", "zerolatency") < 0) {
        throw FrameEncoderFailure::configurationRejected(EncoderStatus::invalidSettings);
    }
    p.i_csp = X264_CSP_NV12;
    p.i_width = static_cast<int>(settings.raster.width);
    p.i_height = static_cast<int>(settings.raster.height);
    setRate(p, settings);
    // Presentation times are the capture instants in nanoseconds; the rate control paces by the
    // frame rate, not by them.
    p.b_vfr_input = 0;
    p.i_timebase_num = 1;
    p.i_timebase_den = 1'000'000'000;
    p.i_bframe = 0;
    p.i_keyint_max = static_cast<int>(std::clamp<std::int64_t>(
        settings.frameRate.framesPerSecond() * std::max<std::int64_t>(keyFrameIntervalSeconds, 1), 1, 3600));
    p.b_repeat_headers = 1;
    p.b_annexb = 0;
    p.i_log_level = X264_LOG_NONE;
    p.vui.b_fullrange = 0;
    p.vui.i_chroma_loc = 0;
    for (const auto& tag : colourTagList(settings.colourTags)) {
        switch (tag.kind) {
        case ColourTagKind::primaries: p.vui.i_colorprim = tag.code; break;
        case ColourTagKind::transferFunction: p.vui.i_transfer = tag.code; break;
        case ColourTagKind::yCbCrMatrix: p.vui.i_colmatrix = tag.code; break;
        }
    }
    if (x264_param_apply_profile(&p, "high") < 0) {
        throw FrameEncoderFailure::configurationRejected(EncoderStatus::invalidSettings);
    }
    encoder_ = x264_encoder_open(&p);
    if (encoder_ == nullptr) {
        throw FrameEncoderFailure::configurationRejected(EncoderStatus::invalidSettings);
    }
}

X264CompressionSession::~X264CompressionSession() {
    if (encoder_ != nullptr) {
        x264_encoder_close(encoder_);
    }
}

CompressionSessionMaker X264CompressionSession::maker(std::int64_t keyFrameIntervalSeconds) {
    return [keyFrameIntervalSeconds](const CompressionSettings& settings, CompressionOutputRouter& router) {
        return std::make_unique<X264CompressionSession>(
            settings, keyFrameIntervalSeconds,
            [&router](std::uint64_t token, const EncodedPicture& picture) { router.finish(token, 0, 0, &picture); });
    };
}

std::vector<std::string> X264CompressionSession::retune(const CompressionSettings& settings) {
    auto changed = parameters_->values;
    setRate(changed, settings);
    if (const int status = x264_encoder_reconfig(encoder_, &changed); status < 0) {
        return {fmt::format("AverageBitRate (status {})", status), fmt::format("ExpectedFrameRate (status {})", status)};
    }
    parameters_->values = changed;
    settings_ = settings;
    return {};
}

std::int32_t X264CompressionSession::submit(const PixelBuffer& picture, std::int64_t presentationNanoseconds,
                                            bool standsAlone, std::uint64_t token) {
    if (picture.layout() != PixelLayout::nv12VideoRange || picture.planeCount() < 2 ||
        picture.size().width < settings_.raster.width || picture.size().height < settings_.raster.height) {
        return EncoderStatus::invalidSettings;
    }
    x264_picture_t input;
    x264_picture_init(&input);
    input.img.i_csp = X264_CSP_NV12;
    input.img.i_plane = 2;
    for (int plane = 0; plane < 2; ++plane) {
        const auto bytes = picture.plane(static_cast<std::size_t>(plane));
        input.img.plane[plane] = bytes.bytes.data();
        input.img.i_stride[plane] = static_cast<int>(bytes.stride);
    }
    input.i_pts = presentationNanoseconds;
    input.i_type = standsAlone ? X264_TYPE_IDR : X264_TYPE_AUTO;
    // The token rides with the picture, so output is matched to its frame even if the library
    // ever hands pictures back later than it takes them.
    input.opaque = reinterpret_cast<void*>(static_cast<std::uintptr_t>(token));
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t output;
    const int size = x264_encoder_encode(encoder_, &nals, &count, &input, &output);
    if (size < 0) {
        return EncoderStatus::encoderMalfunction;
    }
    if (size == 0 || count == 0) {
        return 0; // held back by the library; its output comes with a later picture
    }
    const auto answered = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(output.opaque));
    // The NAL units of one picture lie back to back in the library's buffer.
    const EncodedPicture encoded{std::span<const std::uint8_t>(nals[0].p_payload, static_cast<std::size_t>(size)),
                                 output.b_keyframe != 0};
    output_(answered, encoded);
    return 0;
}

} // namespace ov::video
