/*
 * Decodes H.264 and HEVC access units with libavcodec into NV12 surfaces, or passes a unit on
 * undecoded for the layer to decode. Each decode call settles the session for the sample's format,
 * sends one packet and expects its picture at once. During decoding libavcodec asks for picture
 * memory and, where the layout allows, gets a pooled surface's luma plane, so only the chroma is
 * left to write afterwards. Two states outlast a call: brokenBy_ refuses dependent frames after a
 * failure, and leavesToLayer_ passes samples through until a new format begins.
 */
#include "video/compressed/PictureDecodingSession.h"

#include "video/colour/ColourAttachments.h"
#include "video/compressed/AnnexB.h"
#include "video/compressed/ChromaInterleave.h"
#include "core/concurrency/UsableProcessors.h"

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

namespace ov::video {

// Gathers what decoding needs, or nothing when the sample has no format or no bytes left. The
// access unit is a view, not a copy, so the lease has to travel with it for as long as the bytes
// are read.
std::optional<SampleParts> SampleParts::copying(const DisplaySample& sample) {
    const auto& buffer = sample.sampleBuffer;
    if (!buffer.format || !buffer.compressed || buffer.compressed->isReleased() ||
        buffer.compressed->secondSection().empty()) {
        return std::nullopt;
    }
    SampleParts parts;
    parts.format = buffer.format;
    parts.lease = buffer.compressed;
    parts.accessUnit = buffer.compressed->secondSection();
    parts.sequence = sample.sequence;
    parts.generation = sample.generation;
    parts.codec = sample.codec;
    parts.pictureSize = sample.pictureSize;
    parts.standsAlone = sample.standsAlone;
    parts.beginsNewFormat = sample.beginsNewFormat;
    parts.stamps = sample.stamps;
    return parts;
}

// The answer holds one of three alternatives, and each becomes a sample or a failure. The sample's
// details were set aside in its parts before decoding and are put back by fill, so a decoded
// picture keeps the sequence, generation and stamps of the unit it came from.
FrameAssemblyResult DecodeAnswer::result(std::uint64_t nowNanoseconds) const {
    const auto fill = [](DisplaySample& sample, const SampleParts& parts) {
        sample.sequence = parts.sequence;
        sample.generation = parts.generation;
        sample.codec = parts.codec;
        sample.pictureSize = parts.pictureSize;
        sample.standsAlone = parts.standsAlone;
        sample.beginsNewFormat = parts.beginsNewFormat;
        sample.stamps = parts.stamps;
    };
    if (const auto* picture = std::get_if<Picture>(&value)) {
        if (!picture->picture) {
            return FrameAssemblyFailure(FrameAssemblyFailure::Case::sampleCreationFailed,
                                        FrameAssemblyFailure::invalidSampleDataStatus);
        }
        // A FrameAssemblyFailure thrown while the sample is made is returned like the other
        // failures; other exceptions still pass through.
        try {
            DisplaySample sample;
            sample.sampleBuffer = DisplaySample::pictureSample(picture->picture, nowNanoseconds);
            fill(sample, picture->parts);
            return sample;
        } catch (const FrameAssemblyFailure& failure) {
            return failure;
        }
    }
    if (const auto* unit = std::get_if<AccessUnit>(&value)) {
        // The undecoded sample goes on as it is: its bytes are already the sample's own.
        DisplaySample sample;
        sample.sampleBuffer.compressed = unit->parts.lease;
        sample.sampleBuffer.format = unit->parts.format;
        sample.sampleBuffer.displayImmediately = true;
        fill(sample, unit->parts);
        // This must follow fill, which has just copied the sample's own flag. A unit handed over
        // in mid-stream has to begin a new format for the layer even when its sample didn't say
        // so.
        sample.beginsNewFormat = unit->beginsNewFormat;
        return sample;
    }
    return std::get<FrameAssemblyFailure>(value);
}

namespace DecompressionSessions {

// Takes the first of renderD128 to renderD135 that exists. Nothing is opened here, so a path
// doesn't promise that VA-API works on it. A lookup that fails counts as absent, because the
// error_code overload of exists doesn't throw.
std::optional<std::string> hardwareDevicePath() {
    std::error_code error;
    for (int node = 128; node < 136; ++node) {
        const auto path = fmt::format("/dev/dri/renderD{}", node);
        if (std::filesystem::exists(path, error)) {
            return path;
        }
    }
    return std::nullopt;
}

namespace {

std::vector<std::uint8_t> annexBParameterSets(const CompressedFormatDescription& format) {
    std::vector<std::uint8_t> out;
    for (const auto& set : format.parameterSets) {
        AnnexB::appendWithStartCode(out, set);
    }
    return out;
}

} // namespace

// On success the caller owns the context and gives it back through close(); on failure the context
// is null, the status says why, and whatever was allocated has been freed. A device is opened only
// when hardware is required.
Opened open(const CompressedFormatDescription& format, bool requiresHardware, int threadCount) {
    // Failures reach the display as statuses; libavcodec's own chatter would only fill the terminal.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    const auto* codec = avcodec_find_decoder(format.codec == CompressedCodec::h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (codec == nullptr) {
        return {nullptr, AVERROR_DECODER_NOT_FOUND};
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return {nullptr, AVERROR(ENOMEM)};
    }
    if (requiresHardware) {
        const auto device = hardwareDevicePath();
        AVBufferRef* hardware = nullptr;
        if (!device || av_hwdevice_ctx_create(&hardware, AV_HWDEVICE_TYPE_VAAPI, device->c_str(), nullptr, 0) < 0) {
            avcodec_free_context(&context);
            return {nullptr, AVERROR(ENODEV)};
        }
        // The context takes over this reference and releases it when freed, so the failure paths
        // below need no unref of their own.
        context->hw_device_ctx = hardware;
    }
    const auto extradata = annexBParameterSets(format);
    // libavcodec may read beyond the end of the extradata, hence the zeroed padding, which
    // extradata_size leaves out. The memory has to come from libavutil's allocator because
    // avcodec_free_context frees it.
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) {
        avcodec_free_context(&context);
        return {nullptr, AVERROR(ENOMEM)};
    }
    std::memcpy(context->extradata, extradata.data(), extradata.size());
    context->extradata_size = static_cast<int>(extradata.size());
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Slice threads, never frame threads: frame threading holds every picture back by one frame a
    // thread (three 60 Hz frames on four threads) before it comes out, which is the whole latency
    // budget of a display; slice threads decode the one picture in hand and return it at once.
    // Low delay also turns frame threading off in libavcodec, so asking for it would change nothing.
    context->thread_type = FF_THREAD_SLICE;
    // A positive count is used as given; zero or less leaves the choice to usableProcessors.
    context->thread_count = threadCount > 0 ? threadCount : usableProcessors(8);
    context->width = static_cast<int>(format.dimensions.width);
    context->height = static_cast<int>(format.dimensions.height);
    if (const int status = avcodec_open2(context, codec, nullptr); status < 0) {
        avcodec_free_context(&context);
        return {nullptr, status};
    }
    return {context, 0};
}

// The caller's pointer comes back null, so closing a second time does nothing.
void close(AVCodecContext*& context) noexcept {
    if (context != nullptr) {
        avcodec_free_context(&context);
    }
}

} // namespace DecompressionSessions

PictureDecodingSession::PictureDecodingSession(LogSink& log, int threadCount)
    : log_(log), threadCount_(threadCount), packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

// The order matters. Closing the session and freeing the frame drop libavcodec's references into
// the surfaces, and only after this body is pool_ destroyed along with the memory those references
// pointed at.
PictureDecodingSession::~PictureDecodingSession() {
    closeSession();
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_buffer_unref(&packetBuffer_);
}

void PictureDecodingSession::closeSession() {
    DecompressionSessions::close(session_);
    sessionFormat_.reset();
}

// The session's own codes are matched before libavutil is asked. av_strerror returns a negative
// value for a code it doesn't know, and then the bare number is shown.
std::string DecodeStatus::describe(std::int32_t status) {
    switch (status) {
    case badData: return "the decoder found the frame damaged";
    case formatCreationFailed: return "no decoder opens for the stream's format";
    case backlogDropped: return "more frames waited than the decoder holds";
    default: break;
    }
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (av_strerror(status, text.data(), text.size()) < 0) {
        return fmt::format("the decoder's error {}", status);
    }
    return fmt::format("the decoder said: {}", text.data());
}

// Gives up decoding until a sample begins a new format. The session is closed here, so that later
// sample opens a fresh one. The unit in hand isn't lost: it goes out marked as beginning a new
// format, while those after it are passed on with the mark off.
DecodeAnswer PictureDecodingSession::handToLayer(SampleParts parts, const std::string& reason) {
    closeSession();
    leavesToLayer_ = true;
    log_.warning(LogCategory::compressedVideo,
                  fmt::format("The layer decodes this {} stream, unplaced and uncounted: {} (D241)", toToken(parts.codec), reason));
    return {DecodeAnswer::AccessUnit{std::move(parts), true}};
}

namespace {

constexpr std::size_t surfaceRowAlignment = DisplaySurface::rowAlignment;

// Rounds up to the next multiple and leaves exact multiples alone: with an alignment of 64, 1930
// becomes 1984 and 1984 stays.
std::size_t alignedRow(std::size_t bytes) { return (bytes + surfaceRowAlignment - 1) / surfaceRowAlignment * surfaceRowAlignment; }

/// The luma buffer's memory is the surface's, which its pool entry keeps.
void keepSurfaceMemory(void*, std::uint8_t*) {}

} // namespace

// The body runs before the surface member is released, so the entry's buffer reference goes while
// the memory behind it is still there.
PictureDecodingSession::PooledSurface::~PooledSurface() { av_buffer_unref(&luma); }

// The entry's own reference accounts for a count of one; anything above that is a frame or the
// decoder still using the luma plane.
bool PictureDecodingSession::PooledSurface::isHeldByDecoder() const noexcept {
    return luma != nullptr && av_buffer_get_ref_count(luma) > 1;
}

// Finds a free surface of this size or makes one; null when the pool is full or the size or layout
// won't do. With lumaBytes at 0 the caller copies its rows in, so every layout serves. Otherwise
// the stride must match exactly and the luma plane must have room for all of lumaBytes.
PictureDecodingSession::PooledSurface* PictureDecodingSession::pooledSurface(std::int64_t width, std::int64_t height,
                                                                             std::size_t lumaStride, std::size_t lumaBytes) {
    const auto fits = [&](const PooledSurface& entry) {
        const auto& surface = *entry.surface;
        if (surface.width() != width || surface.height() != height) {
            return false;
        }
        if (lumaBytes == 0) {
            return true;
        }
        // The room for luma is measured up to where the chroma plane starts, so it includes the
        // spare bytes below the visible rows.
        return surface.bytesPerRowOfPlane(0) == lumaStride &&
               surface.baseAddressOfPlane(1) - surface.baseAddressOfPlane(0) >= static_cast<std::ptrdiff_t>(lumaBytes);
    };
    for (const auto& entry : pool_) {
        if (fits(*entry) && entry->isFree()) {
            return entry.get();
        }
    }
    // Pictures of another size go, unless libavcodec still points into them.
    std::erase_if(pool_, [&](const auto& entry) {
        // Erasing an entry drops only the pool's share of the surface, so a picture already handed
        // out keeps its memory. The decoder has no such share, which is why entries it still holds
        // must stay.
        return (entry->surface->width() != width || entry->surface->height() != height) && !entry->isHeldByDecoder();
    });
    // Decoded pictures a pipeline and a presenter may hold at once, and the reference pictures the
    // decoder keeps (at most 16); beyond that a frame waits for none.
    constexpr std::size_t poolLimit = 8 + 16;
    if (pool_.size() >= poolLimit || width <= 0 || height <= 0) {
        return nullptr;
    }
    std::shared_ptr<DisplaySurface> surface;
    if (lumaBytes == 0) {
        surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, width, height).surface;
    } else {
        const auto w = static_cast<std::size_t>(width);
        const auto h = static_cast<std::size_t>(height);
        if (lumaStride < w || lumaStride % surfaceRowAlignment != 0 || lumaBytes < lumaStride * h) {
            return nullptr;
        }
        // Chroma starts behind the whole luma extent, not behind the visible rows, so the
        // decoder's extra rows can't run into it. Odd sizes round up: a picture of 1921 × 1081
        // needs 1922 chroma bytes a row and 541 rows.
        surface = DisplaySurface::withLayout(
            SurfacePixelFormat::nv12VideoRange, width, height, true,
            {{0, lumaStride, h}, {alignedRow(lumaBytes), alignedRow((w + 1) / 2 * 2), (h + 1) / 2}});
    }
    if (!surface) {
        return nullptr;
    }
    auto entry = std::make_unique<PooledSurface>();
    entry->surface = std::move(surface);
    pool_.push_back(std::move(entry));
    return pool_.back().get();
}

// libavcodec calls this for each picture it is about to decode. The default buffers are taken
// first, so a frame whose luma can't be moved is complete anyway and is copied after decoding. The
// chroma planes stay in the default buffers either way.
int PictureDecodingSession::pictureBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    const int status = avcodec_default_get_buffer2(context, frame, flags);
    if (status >= 0 && context->opaque != nullptr) {
        static_cast<PictureDecodingSession*>(context->opaque)->placeLumaInSurface(*context, *frame);
    }
    return status;
}

void PictureDecodingSession::placeLumaInSurface(const AVCodecContext& context, AVFrame& frame) {
    // libavcodec's own buffers give the plane's stride and its whole extent, the coded rows below
    // the picture and the bytes its optimised code reads past the end included; the pooled
    // surface's luma plane is made as large, so the decoder's writes and reads stay inside it. The
    // surface has the size of the picture as it is shown (the coded size cropped), which is what
    // the decoded frame has when it comes out.
    const auto format = static_cast<AVPixelFormat>(frame.format);
    // Only planar 4:2:0 whose luma starts exactly at its own buffer can be exchanged. The shown
    // size must also fit within the frame's, since the surface takes the former while the stride
    // and extent come from the latter.
    if ((format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) || frame.buf[0] == nullptr ||
        frame.data[0] != frame.buf[0]->data || frame.linesize[0] <= 0 || context.width <= 0 || context.height <= 0 ||
        context.width > frame.width || context.height > frame.height) {
        return;
    }
    const auto stride = static_cast<std::size_t>(frame.linesize[0]);
    const auto bytes = frame.buf[0]->size;
    if (bytes < stride * static_cast<std::size_t>(frame.height)) {
        return;
    }
    PooledSurface* entry = pooledSurface(context.width, context.height, stride, bytes);
    if (entry == nullptr) {
        return;
    }
    // The wrapping buffer is made once for each surface and kept by its entry. Its free callback
    // does nothing, as the surface owns the memory; later pictures only add references to it.
    if (entry->luma == nullptr) {
        auto* plane = entry->surface->baseAddressOfPlane(0);
        entry->luma = av_buffer_create(plane, static_cast<std::size_t>(entry->surface->baseAddressOfPlane(1) - plane),
                                       keepSurfaceMemory, nullptr, 0);
        if (entry->luma == nullptr) {
            return;
        }
    }
    // The new reference is secured before the default buffer is let go, so a failure here leaves
    // the frame as libavcodec filled it.
    AVBufferRef* luma = av_buffer_ref(entry->luma);
    if (luma == nullptr) {
        return;
    }
    av_buffer_unref(&frame.buf[0]);
    frame.buf[0] = luma;
    frame.data[0] = luma->data;
}

// Tells whether the decoded luma already lies in a pooled surface. Cropping at the left or top
// moves data[0] past the start of its buffer, and such a picture doesn't match and is copied. The
// size and stride are compared too, because the surface is shown without further adjustment.
PictureDecodingSession::PooledSurface* PictureDecodingSession::surfaceHoldingLuma(const AVFrame& frame) const {
    if (frame.buf[0] == nullptr || frame.buf[0]->data != frame.data[0]) {
        return nullptr;
    }
    for (const auto& entry : pool_) {
        if (entry->luma != nullptr && entry->luma->data == frame.data[0] && entry->isHeldByDecoder() &&
            entry->surface->width() == frame.width && entry->surface->height() == frame.height &&
            entry->surface->bytesPerRowOfPlane(0) == static_cast<std::size_t>(frame.linesize[0])) {
            return entry.get();
        }
    }
    return nullptr;
}

// Makes packetBuffer_ ready for length bytes plus the padding libavcodec needs. It returns false
// when the size would exceed an int or the allocation fails; packetBuffer_ is null then, and the
// next call starts anew.
bool PictureDecodingSession::packetStorageFor(std::size_t length) {
    const auto wanted = length + AV_INPUT_BUFFER_PADDING_SIZE;
    // The decoder holds a reference to the last packet's storage while it still reads it; then the
    // storage is left to it and the next packet gets its own.
    if (packetBuffer_ != nullptr && av_buffer_is_writable(packetBuffer_) != 0 &&
        static_cast<std::size_t>(packetBuffer_->size) >= wanted) {
        return true;
    }
    const auto previous = packetBuffer_ != nullptr ? static_cast<std::size_t>(packetBuffer_->size) : 0;
    av_buffer_unref(&packetBuffer_);
    // Growing by at least half spares an allocation for each slightly larger frame: from 1000
    // bytes, a wish for 1200 gives 1500. When the old storage was large enough but still in use,
    // the new one gets the same size.
    const auto size = wanted > previous ? std::max(wanted, previous + previous / 2) : previous;
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    packetBuffer_ = av_buffer_alloc(size);
    return packetBuffer_ != nullptr;
}

// Works in two passes over the unit: the first checks the length prefixes and adds up the output
// size, the second writes. Returns true with the picture in frame_, which the caller must unref;
// on false, status holds the reason and frame_ holds no picture.
bool PictureDecodingSession::sendAndReceive(const SampleParts& parts, bool withParameterSets, std::int32_t& status) {
    // The access unit in start-code form, behind the format's parameter sets when they are new to
    // the decoder, written straight into reference-counted storage the decoder takes a reference to
    // instead of copying the packet; the storage is reused from frame to frame.
    constexpr std::array<std::uint8_t, 4> startCode{0, 0, 0, 1};
    const auto lengthSize = parts.format->unitLengthSize;
    const auto unit = parts.accessUnit;
    std::size_t length = 0;
    if (withParameterSets) {
        for (const auto& set : parts.format->parameterSets) {
            length += startCode.size() + set.size();
        }
    }
    // Walks the length-prefixed units, whose lengths are big-endian. With four-byte lengths, 00 00
    // 00 02 65 88 yields the unit 65 88, written later as 00 00 00 01 65 88. A cut-off prefix or a
    // length beyond the remaining bytes ends the walk with false.
    const auto forEachUnit = [&](auto&& use) {
        std::size_t position = 0;
        while (position < unit.size()) {
            if (unit.size() - position < lengthSize) {
                return false;
            }
            std::size_t unitLength = 0;
            for (std::size_t index = 0; index < lengthSize; ++index) {
                unitLength = (unitLength << 8) | unit[position + index];
            }
            position += lengthSize;
            if (unitLength > unit.size() - position) {
                return false;
            }
            use(unit.subspan(position, unitLength));
            position += unitLength;
        }
        return true;
    };
    if (!forEachUnit([&](std::span<const std::uint8_t> nal) { length += startCode.size() + nal.size(); })) {
        status = DecodeStatus::badData;
        return false;
    }
    if (!packetStorageFor(length)) {
        status = AVERROR(ENOMEM);
        return false;
    }
    auto* out = packetBuffer_->data;
    const auto append = [&out, &startCode](std::span<const std::uint8_t> nal) {
        std::memcpy(out, startCode.data(), startCode.size());
        out += startCode.size();
        if (!nal.empty()) {
            std::memcpy(out, nal.data(), nal.size());
            out += nal.size();
        }
    };
    if (withParameterSets) {
        for (const auto& set : parts.format->parameterSets) {
            append(set);
        }
    }
    // The result needs no check: the first pass went over the same bytes and found them whole.
    forEachUnit(append);
    // The decoder may read past the packet's end, and reused storage still holds bytes of an
    // earlier frame there. packetStorageFor has already counted this room.
    std::memset(out, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->buf = packetBuffer_;
    packet_->data = packetBuffer_->data;
    // The cast can't overflow, since packetStorageFor refuses sizes beyond an int. The padding
    // isn't part of the packet's size.
    packet_->size = static_cast<int>(length);
    packet_->flags = parts.standsAlone ? AV_PKT_FLAG_KEY : 0;
    status = avcodec_send_packet(session_, packet_);
    // The storage stays this session's: the packet lets go of it without releasing it.
    packet_->buf = nullptr;
    av_packet_unref(packet_);
    if (status < 0) {
        return false;
    }
    // One packet has to give one picture at once. A decoder that wants more input answers EAGAIN,
    // which counts as a failure here and which decode reports as damaged data.
    status = avcodec_receive_frame(session_, frame_);
    if (status < 0) {
        return false;
    }
    // libavcodec can return a concealed picture along with error marks; it is dropped so that
    // patched-up content is neither shown nor counted as a success.
    if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        av_frame_unref(frame_);
        status = DecodeStatus::badData;
        return false;
    }
    return true;
}

// The checks run in a fixed order: samples left to the layer first, then the wait for a frame that
// stands alone, then the format, and only then the decoder. A failed frame that stands alone sends
// the stream to the layer, because no earlier loss can explain it; a failed dependent frame only
// sets brokenBy_.
DecodeAnswer PictureDecodingSession::decode(std::optional<SampleParts> maybeParts) {
    if (!maybeParts) {
        return {FrameAssemblyFailure(FrameAssemblyFailure::Case::incompleteBody)};
    }
    auto& parts = *maybeParts;
    if (leavesToLayer_) {
        if (!parts.beginsNewFormat) {
            return {DecodeAnswer::AccessUnit{std::move(parts), false}};
        }
        leavesToLayer_ = false;
    }
    // After a failure the dependent frames would build on a missing picture, so they are refused
    // with the first failure's status without reaching the decoder. Only a frame that stands alone
    // gets past this, and brokenBy_ is cleared once it decodes.
    if (brokenBy_ && !parts.standsAlone) {
        return {FrameAssemblyFailure(FrameAssemblyFailure::Case::decodeFailed, *brokenBy_,
                                     DecodeStatus::describe(*brokenBy_))};
    }
    bool newParameterSets = false;
    // The decoder's session is touched only when there is none or the format differs, so frames of
    // an unchanged format are sent without parameter sets.
    if ((!session_ || sessionFormat_ != parts.format) && !followFormat(parts, newParameterSets)) {
        return handToLayer(std::move(parts), "no decoder opens for it");
    }
    std::int32_t status = 0;
    if (!sendAndReceive(parts, newParameterSets, status)) {
        // EAGAIN would tell the receiver only that more input is wanted, and a status of zero or
        // above isn't a libavcodec error, so both are reported as damaged data.
        if (status == AVERROR(EAGAIN) || status >= 0) {
            status = DecodeStatus::badData;
        }
        if (parts.standsAlone) {
            return handToLayer(std::move(parts),
                               "a frame that stands alone failed to decode: " + DecodeStatus::describe(status));
        }
        brokenBy_ = status;
        return {FrameAssemblyFailure(FrameAssemblyFailure::Case::decodeFailed, status, DecodeStatus::describe(status))};
    }
    brokenBy_.reset();
    return pictureOfFrame(parts);
}

// With the same codec and size the open session is kept and the new parameter sets go in front of
// the next access unit. With any other change a new session is opened; newParameterSets then stays
// false, because open has already passed the sets as extradata.
bool PictureDecodingSession::followFormat(const SampleParts& parts, bool& newParameterSets) {
    const bool accepts = session_ && sessionFormat_ && sessionFormat_->codec == parts.format->codec &&
                         sessionFormat_->dimensions == parts.format->dimensions;
    if (accepts) {
        sessionFormat_ = parts.format;
        newParameterSets = true;
        return true;
    }
    closeSession();
    const auto opened = DecompressionSessions::open(*parts.format, false, threadCount_);
    if (opened.context == nullptr) {
        return false;
    }
    session_ = opened.context;
    // The callback finds its way back through this pointer, so the object must stay at its address
    // while the session is open.
    session_->opaque = this;
    session_->get_buffer2 = &PictureDecodingSession::pictureBuffer;
    sessionFormat_ = parts.format;
    log_.info(LogCategory::compressedVideo,
               fmt::format("The Display decodes {} itself, so its pictures are placed like raw frames (D241)",
                           toToken(parts.codec)));
    return true;
}

// Turns frame_ into an NV12 surface and releases the frame on both ways out. Luma that was decoded
// in place needs no work; chroma is always written here. The parts move into the answer, so the
// caller mustn't use them afterwards.
DecodeAnswer PictureDecodingSession::pictureOfFrame(SampleParts& parts) {
    const auto width = static_cast<std::int64_t>(frame_->width);
    const auto height = static_cast<std::int64_t>(frame_->height);
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    // Decoded straight into a pooled surface's luma, or copied into a free one.
    PooledSurface* holder = format == AV_PIX_FMT_NV12 ? nullptr : surfaceHoldingLuma(*frame_);
    PooledSurface* entry = holder != nullptr ? holder : pooledSurface(width, height);
    if (entry == nullptr || (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P && format != AV_PIX_FMT_NV12)) {
        av_frame_unref(frame_);
        return {FrameAssemblyFailure(FrameAssemblyFailure::Case::formatCreationFailed, DecodeStatus::formatCreationFailed)};
    }
    // The picture shares the surface with the pool entry, so it outlives an entry that is erased
    // after a change of size.
    auto surface = entry->surface;
    if (holder == nullptr) {
        auto* luma = surface->baseAddressOfPlane(0);
        const auto lumaStride = surface->bytesPerRowOfPlane(0);
        // Rows are copied one by one because the frame's stride and the surface's may differ.
        for (std::int64_t row = 0; row < height; ++row) {
            std::memcpy(luma + row * lumaStride, frame_->data[0] + row * frame_->linesize[0], static_cast<std::size_t>(width));
        }
    }
    auto* chroma = surface->baseAddressOfPlane(1);
    const auto chromaStride = surface->bytesPerRowOfPlane(1);
    // Chroma rounds up for odd sizes: a width of 1921 gives 961 pairs, or 1922 bytes a row.
    const auto chromaWidth = (width + 1) / 2;
    for (std::int64_t row = 0; row < (height + 1) / 2; ++row) {
        auto* out = chroma + row * chromaStride;
        if (format == AV_PIX_FMT_NV12) {
            std::memcpy(out, frame_->data[1] + row * frame_->linesize[1], static_cast<std::size_t>(chromaWidth * 2));
            continue;
        }
        interleaveChromaRow(frame_->data[1] + row * frame_->linesize[1], frame_->data[2] + row * frame_->linesize[2], out,
                            static_cast<std::size_t>(chromaWidth));
    }
    // This has to wait until the chroma has been read. For luma decoded in place it drops only the
    // frame's reference; the decoder may keep its own while later pictures refer to this one, and
    // isHeldByDecoder still sees that.
    av_frame_unref(frame_);
    const auto& colour = parts.format->colour;
    // The colour comes from the stream's format description, not from the decoded frame, and is
    // read before the parts are moved away below.
    ColourAttachments::ensure(AttachmentKey::colourPrimaries, attachmentValue(colour.primaries), *surface);
    ColourAttachments::ensure(AttachmentKey::transferFunction, attachmentValue(colour.transfer), *surface);
    ColourAttachments::ensure(AttachmentKey::yCbCrMatrix, attachmentValue(colour.matrix), *surface);
    ColourAttachments::ensure(AttachmentKey::chromaLocationTopField, attachmentValue(colour.chromaLocation), *surface);
    return {DecodeAnswer::Picture{std::move(surface), std::move(parts)}};
}

} // namespace ov::video
