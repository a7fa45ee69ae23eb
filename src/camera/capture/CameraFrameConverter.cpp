#include "camera/capture/CameraFrameConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

namespace ov::camera {

namespace {

// Cameras pad a JPEG after its end marker; the marker is looked for within this many last bytes.
constexpr std::size_t jpegTailSearch = 4096;

AVPixelFormat withoutFullRangeAlias(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

/// The part of a source picture that fills the raster's shape, centred; even sides and offsets.
struct Crop {
    int x = 0, y = 0, width = 0, height = 0;
};

Crop fillCrop(int width, int height, PixelSize raster) {
    Crop crop{0, 0, width, height};
    const auto wide = static_cast<std::int64_t>(width) * raster.height;
    const auto tall = static_cast<std::int64_t>(height) * raster.width;
    if (wide > tall) {
        crop.width = static_cast<int>(static_cast<std::int64_t>(height) * raster.width / raster.height) & ~1;
    } else if (tall > wide) {
        crop.height = static_cast<int>(static_cast<std::int64_t>(width) * raster.height / raster.width) & ~1;
    }
    crop.width = std::max(crop.width, 2);
    crop.height = std::max(crop.height, 2);
    crop.x = ((width - crop.width) / 2) & ~1;
    crop.y = ((height - crop.height) / 2) & ~1;
    return crop;
}

} // namespace

struct CameraFrameConverter::Codec {
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    // What the scaler was last set up for, so its colour details are set only when they change.
    SwsContext* detailsFor = nullptr;
    bool detailsFullRange = false;

    Codec() {
        packet = av_packet_alloc();
        frame = av_frame_alloc();
    }
    ~Codec() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }

    bool openDecoder() {
        if (decoder) {
            return true;
        }
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (!codec) {
            return false;
        }
        decoder = avcodec_alloc_context3(codec);
        if (!decoder) {
            return false;
        }
        decoder->thread_count = 1;
        decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
        decoder->max_pixels = mostPixels;
        if (avcodec_open2(decoder, codec, nullptr) < 0) {
            avcodec_free_context(&decoder);
            return false;
        }
        return true;
    }

    /// The decoded picture in `frame`, or false.
    bool decode(const std::uint8_t* bytes, std::size_t size) {
        if (!openDecoder()) {
            return false;
        }
        av_frame_unref(frame);
        packet->data = const_cast<std::uint8_t*>(bytes);
        packet->size = static_cast<int>(size);
        const int sent = avcodec_send_packet(decoder, packet);
        packet->data = nullptr;
        packet->size = 0;
        if (sent < 0) {
            avcodec_flush_buffers(decoder);
            return false;
        }
        if (avcodec_receive_frame(decoder, frame) < 0) {
            avcodec_flush_buffers(decoder);
            return false;
        }
        return frame->width > 0 && frame->height > 0 && frame->decode_error_flags == 0 &&
               !(frame->flags & AV_FRAME_FLAG_CORRUPT);
    }

    bool scale(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, bool fullRange, int width,
               int height, CameraPicture& picture) {
        const PixelSize raster = picture.size();
        const Crop crop = fillCrop(width, height, raster);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (!descriptor) {
            return false;
        }
        int offsets[4] = {0, 0, 0, 0};
        if (av_image_fill_linesizes(offsets, format, crop.x) < 0) {
            return false;
        }
        const std::uint8_t* source[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int plane = 0; plane < 4 && planes[plane]; ++plane) {
            const int row = plane == 0 || plane == 3 ? crop.y : crop.y >> descriptor->log2_chroma_h;
            source[plane] = planes[plane] + static_cast<std::ptrdiff_t>(row) * strides[plane] + offsets[plane];
        }
        // At one to one a picture needs no filter, only its layout and range changed: luma comes
        // through as it was. Scaling takes the fast bilinear filter, a third of the exact one's cost.
        const bool sameSize = crop.width == raster.width && crop.height == raster.height;
        scaler = sws_getCachedContext(scaler, crop.width, crop.height, format, static_cast<int>(raster.width),
                                      static_cast<int>(raster.height), AV_PIX_FMT_NV12,
                                      sameSize ? SWS_POINT : SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            detailsFor = nullptr;
            return false;
        }
        if (detailsFor != scaler || detailsFullRange != fullRange) {
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
            detailsFor = scaler;
            detailsFullRange = fullRange;
        }
        const auto luma = picture.plane(0);
        const auto chroma = picture.plane(1);
        std::uint8_t* destination[4] = {luma.bytes.data(), chroma.bytes.data(), nullptr, nullptr};
        const int destinationStrides[4] = {static_cast<int>(luma.stride), static_cast<int>(chroma.stride), 0, 0};
        return sws_scale(scaler, source, strides, 0, crop.height, destination, destinationStrides) > 0;
    }
};

CameraFrameConverter::CameraFrameConverter(std::size_t pictures)
    : codec_(std::make_unique<Codec>()), pool_(pictures) {}

CameraFrameConverter::~CameraFrameConverter() = default;

bool CameraFrameConverter::isWholeJpeg(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    const std::size_t from = bytes.size() > jpegTailSearch ? bytes.size() - jpegTailSearch : 2;
    for (std::size_t at = bytes.size() - 1; at > from; --at) {
        if (bytes[at] == 0xD9 && bytes[at - 1] == 0xFF) {
            return true;
        }
    }
    return false;
}

CameraFrameConverter::Result CameraFrameConverter::convert(const CameraBufferView& buffer, PixelSize raster) {
    if (raster.isEmpty()) {
        return {Outcome::unsupported, nullptr};
    }
    const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool fullRange = buffer.fullRange;
    int width = static_cast<int>(buffer.size.width);
    int height = static_cast<int>(buffer.size.height);
    // libswscale reads its source lines in blocks, a few dozen bytes past the last pixel of the last
    // line: a raw frame without the decoder's padding to spare after its used part is scaled from
    // a copy that has it.
    const auto scalable = [&]() -> const std::uint8_t* {
        if (buffer.spareBytes >= AV_INPUT_BUFFER_PADDING_SIZE) {
            return buffer.bytes.data();
        }
        padded_.assign(buffer.bytes.begin(), buffer.bytes.end());
        padded_.resize(buffer.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        return padded_.data();
    };

    switch (buffer.pixelFormat) {
    case V4L2_PIX_FMT_MJPEG: {
        if (!isWholeJpeg(buffer.bytes)) {
            return {Outcome::truncated, nullptr};
        }
        const std::uint8_t* bytes = buffer.bytes.data();
        if (buffer.spareBytes >= AV_INPUT_BUFFER_PADDING_SIZE) {
            std::memset(buffer.bytes.data() + buffer.bytes.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
        } else {
            padded_.assign(buffer.bytes.begin(), buffer.bytes.end());
            padded_.resize(buffer.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            bytes = padded_.data();
        }
        if (!codec_->decode(bytes, buffer.bytes.size())) {
            return {Outcome::corrupt, nullptr};
        }
        const AVFrame* frame = codec_->frame;
        fullRange = frame->color_range == AVCOL_RANGE_JPEG;
        format = withoutFullRangeAlias(static_cast<AVPixelFormat>(frame->format), fullRange);
        width = frame->width;
        height = frame->height;
        for (int plane = 0; plane < 4; ++plane) {
            planes[plane] = frame->data[plane];
            strides[plane] = frame->linesize[plane];
        }
        break;
    }
    case V4L2_PIX_FMT_YUYV: {
        const std::size_t stride = std::max(buffer.bytesPerLine, static_cast<std::size_t>(width) * 2);
        // Four bytes hold a pair of pixels: of an odd width the scaler would read a whole pair for
        // the last pixel, past the end of the last line, so that column is left out.
        width &= ~1;
        if (width < 2 || height < 2 || buffer.bytes.size() < stride * static_cast<std::size_t>(height)) {
            return {Outcome::truncated, nullptr};
        }
        format = AV_PIX_FMT_YUYV422;
        planes[0] = scalable();
        strides[0] = static_cast<int>(stride);
        break;
    }
    case V4L2_PIX_FMT_NV12: {
        const std::size_t stride = std::max(buffer.bytesPerLine, static_cast<std::size_t>(width));
        const std::size_t luma = stride * static_cast<std::size_t>(height);
        // One chroma line of pixel pairs serves two lines of luma: of an odd side the scaler would
        // read half a pair or half a line past the buffer, so the last odd column and line are left
        // out (the chroma still begins after every line of luma).
        width &= ~1;
        height &= ~1;
        const std::size_t chroma = stride * static_cast<std::size_t>(height / 2);
        if (width < 2 || height < 2 || buffer.bytes.size() < luma + chroma) {
            return {Outcome::truncated, nullptr};
        }
        format = AV_PIX_FMT_NV12;
        planes[0] = scalable();
        planes[1] = planes[0] + luma;
        strides[0] = strides[1] = static_cast<int>(stride);
        break;
    }
    default:
        return {Outcome::unsupported, nullptr};
    }

    auto picture = pool_.take(raster);
    if (!picture) {
        return {Outcome::noPictureFree, nullptr};
    }
    if (!codec_->scale(planes, strides, format, fullRange, width, height, *picture)) {
        return {Outcome::corrupt, nullptr};
    }
    return {Outcome::converted, std::move(picture)};
}

} // namespace ov::camera
