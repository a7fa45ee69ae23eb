#include "video/encoder/X264FrameEncoder.h"

#include "video/colour/ColourAttachments.h"
#include "ports/frame/FrameRecords.h"
#include "wire/media/CameraFrame.h"

#include <fmt/format.h>

#include <cstring>

extern "C" {
#include <x264.h>
}

namespace ov::video {

namespace EncodedFramePackager {

Packaged package(const EncodedPicture& picture, const CompressionSettings& settings, const CapturedFrame& frame,
                 const EncodeRequest& request, MonotonicInstant packedAt) {
    std::vector<std::vector<std::uint8_t>> parameterSets;
    auto accessUnit = std::make_shared<std::vector<std::uint8_t>>();
    accessUnit->reserve(picture.lengthPrefixedUnits.size());
    const auto units = picture.lengthPrefixedUnits;
    std::size_t position = 0;
    while (position < units.size()) {
        if (units.size() - position < 4) {
            return {std::nullopt, EncoderStatus::notContiguous};
        }
        const std::size_t length = (std::size_t{units[position]} << 24) | (std::size_t{units[position + 1]} << 16) |
                                   (std::size_t{units[position + 2]} << 8) | units[position + 3];
        if (length == 0 || length > units.size() - position - 4) {
            return {std::nullopt, EncoderStatus::notContiguous};
        }
        const auto unit = units.subspan(position + 4, length);
        const auto type = unit[0] & 0x1F;
        if (type == 7 || type == 8) {
            parameterSets.emplace_back(unit.begin(), unit.end());
        } else {
            accessUnit->insert(accessUnit->end(), units.begin() + static_cast<std::ptrdiff_t>(position),
                               units.begin() + static_cast<std::ptrdiff_t>(position + 4 + length));
        }
        position += 4 + length;
    }
    if (accessUnit->empty()) {
        return {std::nullopt, EncoderStatus::notContiguous};
    }
    auto section = std::make_shared<std::vector<std::uint8_t>>();
    if (picture.isKeyFrame) {
        if (parameterSets.empty()) {
            return {std::nullopt, invalidSettingsStatus};
        }
        try {
            *section = wire::ParameterSetSection::encode(parameterSets);
        } catch (...) {
            return {std::nullopt, invalidSettingsStatus};
        }
    }
    wire::CompressedPicture content;
    content.codec = settings.codec == CompressedCodec::h264 ? wire::WireCodec::h264 : wire::WireCodec::hevc;
    content.width = static_cast<std::uint32_t>(settings.raster.width);
    content.height = static_cast<std::uint32_t>(settings.raster.height);
    content.unitLengthSize = 4;
    content.parameterSetCount = picture.isKeyFrame ? static_cast<std::uint8_t>(parameterSets.size()) : 0;
    content.parameterSetsLength = static_cast<std::uint32_t>(section->size());
    content.accessUnitLength = static_cast<std::uint32_t>(accessUnit->size());
    content.colour = wireColourTags(settings.colourTags, wire::WireChromaLocation::left);
    wire::FrameHeader header;
    header.content.value = content;
    header.sequence = frame.sequence.value();
    header.captureGeneration = static_cast<std::uint32_t>(frame.generation.value());
    header.connectionGeneration = static_cast<std::uint32_t>(request.connectionGeneration.value());
    auto flags = picture.isKeyFrame ? wire::FrameFlags::standsAlone() | wire::FrameFlags::carriesParameterSets() : wire::FrameFlags{};
    if (request.isReplay) {
        flags = flags | wire::FrameFlags::replay();
    }
    if (frame.carriesColourSpace) {
        flags = flags | wire::FrameFlags::captureColourAttachment();
    }
    header.flags = flags;
    const auto at = [](const std::optional<MonotonicInstant>& instant) { return instant ? instant->nanoseconds() : 0; };
    header.stamps = {at(request.stamps.composited), at(request.stamps.captured), at(request.stamps.admitted), 0,
                     packedAt.nanoseconds(), at(request.stamps.sendStarted)};
    std::array<std::uint8_t, wire::FrameHeader::maximumEncodedLength> scratch{};
    try {
        header.write(scratch);
    } catch (...) {
        return {std::nullopt, invalidSettingsStatus};
    }
    const std::span<const std::uint8_t> first(*section);
    const std::span<const std::uint8_t> second(*accessUnit);
    auto lease = std::make_shared<FrameLease>(nullptr, first, second,
                                              [section = std::move(section), accessUnit = std::move(accessUnit)]() mutable {
                                                  section.reset();
                                                  accessUnit.reset();
                                              });
    return {OutboundFrame{header, std::move(lease)}, 0};
}

} // namespace EncodedFramePackager

struct X264FrameEncoder::Session {
    CompressionSettings settings;
    x264_t* encoder = nullptr;
    x264_param_t parameters{};
    std::int64_t pictures = 0;
    asio::any_io_executor queue;
    std::shared_ptr<FrameEncoderOutput> output;

    ~Session() {
        if (encoder != nullptr) {
            x264_encoder_close(encoder);
        }
    }
};

X264FrameEncoder::X264FrameEncoder(std::shared_ptr<ClockService> clock, std::shared_ptr<LogSink> log,
                                   std::int64_t keyFrameIntervalSeconds)
    : clock_(std::move(clock)), log_(std::move(log)), keyFrameIntervalSeconds_(keyFrameIntervalSeconds) {}

X264FrameEncoder::~X264FrameEncoder() = default;

std::optional<CompressionSettings> X264FrameEncoder::settings() const {
    return session_ ? std::optional(session_->settings) : std::nullopt;
}

void X264FrameEncoder::prepare(const CompressionTarget& target, asio::any_io_executor deliveringOn,
                               std::shared_ptr<FrameEncoderOutput> output) {
    const auto settings = CompressionSettings::make(target);
    if (settings.codec != CompressedCodec::h264) {
        throw FrameEncoderFailure(FrameEncoderFailure::Case::encoderUnavailable);
    }
    if (settings.requiresHardware) {
        throw FrameEncoderFailure(FrameEncoderFailure::Case::hardwareUnavailable);
    }
    auto session = std::make_unique<Session>();
    session->settings = settings;
    auto& p = session->parameters;
    if (x264_param_default_preset(&p, "veryfast", "zerolatency") < 0) {
        throw FrameEncoderFailure::configurationRejected(invalidSettingsStatus);
    }
    p.i_csp = X264_CSP_NV12;
    p.i_width = static_cast<int>(settings.raster.width);
    p.i_height = static_cast<int>(settings.raster.height);
    p.i_fps_num = static_cast<std::uint32_t>(settings.frameRate.framesPerSecond());
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = p.i_fps_num;
    p.b_vfr_input = 0;
    p.i_bframe = 0;
    p.i_keyint_max = static_cast<int>(std::max<std::int64_t>(1, settings.frameRate.framesPerSecond() * keyFrameIntervalSeconds_));
    p.b_repeat_headers = 1;
    p.b_annexb = 0;
    p.i_log_level = X264_LOG_NONE;
    const auto kilobits = static_cast<int>(std::max<std::int64_t>(1, settings.averageBitRate.bitsPerSecond() / 1000));
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kilobits;
    p.rc.i_vbv_max_bitrate = kilobits;
    p.rc.i_vbv_buffer_size = kilobits;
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
        throw FrameEncoderFailure::configurationRejected(invalidSettingsStatus);
    }
    session->encoder = x264_encoder_open(&p);
    if (session->encoder == nullptr) {
        throw FrameEncoderFailure::configurationRejected(invalidSettingsStatus);
    }
    session->queue = std::move(deliveringOn);
    session->output = std::move(output);
    session_ = std::move(session);
    log_->info(LogCategory::compressedVideo, "Compression session ready: " + settings.summary());
}

bool X264FrameEncoder::changeAverageBitRate(BitRate rate) {
    if (!session_) {
        return false;
    }
    const auto replaced = session_->settings.replacingAverageBitRate(rate);
    if (!replaced) {
        return false;
    }
    auto parameters = session_->parameters;
    const auto kilobits = static_cast<int>(std::max<std::int64_t>(1, rate.bitsPerSecond() / 1000));
    parameters.rc.i_bitrate = kilobits;
    parameters.rc.i_vbv_max_bitrate = kilobits;
    parameters.rc.i_vbv_buffer_size = kilobits;
    if (x264_encoder_reconfig(session_->encoder, &parameters) < 0) {
        return false;
    }
    session_->parameters = parameters;
    session_->settings = *replaced;
    return true;
}

EncodeOutcome X264FrameEncoder::encode(const CapturedFrame& frame, const EncodeRequest& request) {
    const auto dropped = [&](EncodeDropReason reason) {
        return EncodeOutcome::answered(EncodeAnswer{EncodeAnswer::Dropped{frame.sequence, reason}});
    };
    if (!session_) {
        return dropped(EncodeDropReason::of(EncodeDropReason::Case::notPrepared));
    }
    const auto picture = frame.lease ? frame.lease->pixelBuffer() : nullptr;
    if (!picture) {
        return dropped(EncodeDropReason::of(EncodeDropReason::Case::surfaceUnavailable));
    }
    if (picture->layout() != PixelLayout::nv12VideoRange || picture->planeCount() < 2) {
        return dropped(EncodeDropReason::of(EncodeDropReason::Case::unsupportedPixelFormat));
    }
    if (picture->size() != session_->settings.raster) {
        return dropped(EncodeDropReason::of(EncodeDropReason::Case::sizeMismatch));
    }
    x264_picture_t input;
    x264_picture_init(&input);
    input.img.i_csp = X264_CSP_NV12;
    input.img.i_plane = 2;
    for (int plane = 0; plane < 2; ++plane) {
        const auto bytes = picture->plane(static_cast<std::size_t>(plane));
        input.img.plane[plane] = bytes.bytes.data();
        input.img.i_stride[plane] = static_cast<int>(bytes.stride);
    }
    input.i_pts = session_->pictures++;
    input.i_type = request.standsAlone ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t output;
    const int size = x264_encoder_encode(session_->encoder, &nals, &count, &input, &output);
    if (size < 0) {
        return dropped(EncodeDropReason::encoderFailed(EncoderStatus::invalidSettings));
    }
    if (size == 0 || count == 0) {
        return dropped(EncodeDropReason::of(EncodeDropReason::Case::emptyOutput));
    }
    // The NAL units of one picture lie back to back in the library's buffer.
    const EncodedPicture encoded{std::span<const std::uint8_t>(nals[0].p_payload, static_cast<std::size_t>(size)),
                                 output.b_keyframe != 0};
    auto packaged = EncodedFramePackager::package(encoded, session_->settings, frame, request, clock_->now());
    if (!packaged.frame) {
        return dropped(EncodeDropReason::encoderFailed(packaged.status));
    }
    return EncodeOutcome::answered(EncodeAnswer{std::move(*packaged.frame)});
}

void X264FrameEncoder::invalidate() { session_.reset(); }

} // namespace ov::video
