#include "camera/capture/CameraFrameConverter.h"

#include "camera/capture/CameraJpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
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

// Full range to video range: luma 0-255 to 16-235 and chroma 0-255 to 16-240 about 128, in 8-bit
// fixed point within one step of libswscale's own conversion. Sixteen samples at a time as GCC's and
// clang's portable vectors, which both compilers turn into the machine's own SIMD.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Words16 = std::uint16_t __attribute__((vector_size(32)));
constexpr std::uint16_t lumaScale = 220;
constexpr std::uint16_t lumaOffset = 16 * 256 + 128;
constexpr std::uint16_t chromaScale = 225;
constexpr std::uint16_t chromaOffset = 4112; // (128 - 128 * 224 / 255) * 256, and a half for rounding

inline std::uint8_t videoLuma(std::uint8_t value) {
    return static_cast<std::uint8_t>((value * lumaScale + lumaOffset) >> 8);
}
inline std::uint8_t videoChroma(std::uint8_t value) {
    return static_cast<std::uint8_t>((value * chromaScale + chromaOffset) >> 8);
}

/// One row of full-range luma made video range where it lies.
void narrowLumaRow(std::uint8_t* row, std::size_t count) {
    std::size_t at = 0;
    for (; at + 16 <= count; at += 16) {
        Bytes16 bytes;
        std::memcpy(&bytes, row + at, sizeof bytes);
        Words16 words = __builtin_convertvector(bytes, Words16);
        words = (words * lumaScale + lumaOffset) >> 8;
        bytes = __builtin_convertvector(words, Bytes16);
        std::memcpy(row + at, &bytes, sizeof bytes);
    }
    for (; at < count; ++at) {
        row[at] = videoLuma(row[at]);
    }
}

/// One row of NV12 chroma (`pairs` Cb, Cr pairs) from rows of full-range Cb and Cr.
void interleaveChromaRow(const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* out, std::size_t pairs) {
    std::size_t at = 0;
    for (; at + 16 <= pairs; at += 16) {
        Bytes16 blue;
        Bytes16 red;
        std::memcpy(&blue, cb + at, sizeof blue);
        std::memcpy(&red, cr + at, sizeof red);
        const Words16 blueWords = (__builtin_convertvector(blue, Words16) * chromaScale + chromaOffset) >> 8;
        const Words16 redWords = (__builtin_convertvector(red, Words16) * chromaScale + chromaOffset) >> 8;
        blue = __builtin_convertvector(blueWords, Bytes16);
        red = __builtin_convertvector(redWords, Bytes16);
        const Bytes16 low = __builtin_shufflevector(blue, red, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const Bytes16 high =
            __builtin_shufflevector(blue, red, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        std::memcpy(out + 2 * at, &low, sizeof low);
        std::memcpy(out + 2 * at + 16, &high, sizeof high);
    }
    for (; at < pairs; ++at) {
        out[2 * at] = videoChroma(cb[at]);
        out[2 * at + 1] = videoChroma(cr[at]);
    }
}

/// A plane the JPEG decoder writes into, kept from frame to frame: rows rounded up to whole
/// blocks and to 64 bytes, and the decoder's padding after the last row for libswscale to read.
struct DecodedPlane {
    std::vector<std::uint8_t> bytes;
    std::size_t stride = 0;
    std::size_t rows = 0;

    void fit(int width, int height) {
        stride = (static_cast<std::size_t>(width) + 63) / 64 * 64;
        rows = static_cast<std::size_t>(height);
        const std::size_t needed = stride * (rows + 16) + AV_INPUT_BUFFER_PADDING_SIZE;
        if (bytes.size() < needed) {
            bytes.resize(needed);
        }
    }
    CameraJpegDecoder::Plane target() { return {bytes.data(), stride, rows}; }
};

} // namespace

struct CameraFrameConverter::Codec {
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    /// What the scaler was made for. Its ranges are given before it is set up: libswscale picks its
    /// unscaled shortcuts then, and one that copies planes as they are would keep full range.
    struct ScalerKey {
        int width = 0, height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        std::int64_t rasterWidth = 0, rasterHeight = 0;
        bool fullRange = false;
        friend bool operator==(const ScalerKey&, const ScalerKey&) = default;
    };
    ScalerKey scalerKey;
    CameraJpegDecoder jpeg;
    DecodedPlane luma;
    DecodedPlane cb;
    DecodedPlane cr;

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

    static SwsContext* makeScaler(const ScalerKey& key, int flags) {
        SwsContext* made = sws_alloc_context();
        if (!made) {
            return nullptr;
        }
        const bool set = av_opt_set_int(made, "srcw", key.width, 0) >= 0 && av_opt_set_int(made, "srch", key.height, 0) >= 0 &&
                         av_opt_set_int(made, "src_format", key.format, 0) >= 0 &&
                         av_opt_set_int(made, "dstw", key.rasterWidth, 0) >= 0 &&
                         av_opt_set_int(made, "dsth", key.rasterHeight, 0) >= 0 &&
                         av_opt_set_int(made, "dst_format", AV_PIX_FMT_NV12, 0) >= 0 &&
                         av_opt_set_int(made, "sws_flags", flags, 0) >= 0 &&
                         av_opt_set_int(made, "src_range", key.fullRange ? 1 : 0, 0) >= 0 &&
                         av_opt_set_int(made, "dst_range", 0, 0) >= 0;
        if (!set || sws_init_context(made, nullptr, nullptr) < 0) {
            sws_freeContext(made);
            return nullptr;
        }
        return made;
    }

    /// With `tailCopy`, the source's last line ends where its buffer does: the scaler, which reads
    /// a little past each line's end, takes all but the last few lines where they lie and those
    /// few from a copy with room after them (it takes a picture's lines in slices, in order).
    bool scale(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, bool fullRange, int width,
               int height, CameraPicture& picture, std::vector<std::uint8_t>* tailCopy) {
        const PixelSize raster = picture.size();
        const Crop crop = fillCrop(width, height, raster);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (!descriptor) {
            return false;
        }
        CroppedPlanes source;
        if (av_image_fill_linesizes(source.leftOffsets, format, crop.x) < 0) {
            return false;
        }
        for (int plane = 0; plane < 4 && planes[plane]; ++plane) {
            const int row = plane == 0 || plane == 3 ? crop.y : crop.y >> descriptor->log2_chroma_h;
            source.planes[plane] =
                planes[plane] + static_cast<std::ptrdiff_t>(row) * strides[plane] + source.leftOffsets[plane];
        }
        // libswscale copies an NV12 picture of the raster's size and range without its chroma (the
        // chroma plane is left as it was): such a picture is copied here, line by line, reading
        // nothing past a line.
        if (format == AV_PIX_FMT_NV12 && !fullRange && crop.width == raster.width && crop.height == raster.height) {
            copyNv12(source, strides, crop, picture);
            return true;
        }
        if (!useScalerFor(ScalerKey{crop.width, crop.height, format, raster.width, raster.height, fullRange})) {
            return false;
        }
        const auto luma = picture.plane(0);
        const auto chroma = picture.plane(1);
        std::uint8_t* destination[4] = {luma.bytes.data(), chroma.bytes.data(), nullptr, nullptr};
        const int destinationStrides[4] = {static_cast<int>(luma.stride), static_cast<int>(chroma.stride), 0, 0};
        if (!tailCopy) {
            return sws_scale(scaler, source.planes, strides, 0, crop.height, destination, destinationStrides) > 0;
        }
        return scaleWithTailCopy(source, strides, descriptor->log2_chroma_h, crop.height, destination,
                                 destinationStrides, *tailCopy);
    }

private:
    /// A crop's first byte in each plane, and the bytes from a line's start to the crop's left edge.
    struct CroppedPlanes {
        const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
        int leftOffsets[4] = {0, 0, 0, 0};
    };

    /// An NV12 crop of the picture's size into the picture: its luma lines, then its chroma lines
    /// (one for two of luma, as many bytes as a luma line).
    static void copyNv12(const CroppedPlanes& source, const int strides[4], const Crop& crop, CameraPicture& picture) {
        const auto width = static_cast<std::size_t>(crop.width);
        for (std::size_t plane = 0; plane < 2; ++plane) {
            const auto into = picture.plane(plane);
            const int lines = plane == 0 ? crop.height : crop.height / 2;
            for (int line = 0; line < lines; ++line) {
                std::memcpy(into.bytes.data() + static_cast<std::size_t>(line) * into.stride,
                            source.planes[plane] + static_cast<std::ptrdiff_t>(line) * strides[plane], width);
            }
        }
    }

    /// Keeps a scaler made for `key`, remaking it when the key changed. At one to one a picture
    /// needs no filter, only its layout and range changed: luma comes through as it was. Scaling
    /// takes the fast bilinear filter, a third of the exact one's cost.
    bool useScalerFor(const ScalerKey& key) {
        if (!scaler || !(key == scalerKey)) {
            sws_freeContext(scaler);
            const bool sameSize = key.width == key.rasterWidth && key.height == key.rasterHeight;
            scaler = makeScaler(key, sameSize ? SWS_POINT : SWS_FAST_BILINEAR);
            scalerKey = key;
        }
        return scaler != nullptr;
    }

    /// Scales all but the last lines where they lie and those from `tailCopy`: an even count of
    /// them (chroma lines serve two of luma) whose bytes in every plane hold the scaler's read past
    /// a line twice over, so the lines before them read only bytes of the buffer.
    bool scaleWithTailCopy(const CroppedPlanes& source, const int strides[4], int chromaShift, int height,
                           std::uint8_t* const destination[4], const int destinationStrides[4],
                           std::vector<std::uint8_t>& tailCopy) {
        const auto planeCount = [&] {
            int count = 0;
            while (count < 4 && source.planes[count]) {
                ++count;
            }
            return count;
        }();
        const auto rowsOf = [&](int plane, int lines) { return plane == 0 || plane == 3 ? lines : lines >> chromaShift; };
        const auto enough = [&](int lines) {
            for (int plane = 0; plane < planeCount; ++plane) {
                if (static_cast<std::int64_t>(rowsOf(plane, lines)) * strides[plane] < 2 * AV_INPUT_BUFFER_PADDING_SIZE) {
                    return false;
                }
            }
            return true;
        };
        int tail = 2;
        while (tail < height && !enough(tail)) {
            tail += 2;
        }
        tail = std::min(tail, height);
        const int head = height - tail;
        // Rows of each plane from the head's end to the picture's, the last chroma row of an odd
        // height included.
        const auto tailRows = [&](int plane) { return -rowsOf(plane, -height) - rowsOf(plane, head); };
        std::size_t copied = 0;
        for (int plane = 0; plane < planeCount; ++plane) {
            copied += static_cast<std::size_t>(tailRows(plane)) * static_cast<std::size_t>(strides[plane]);
        }
        if (tailCopy.size() < copied + AV_INPUT_BUFFER_PADDING_SIZE) {
            tailCopy.resize(copied + AV_INPUT_BUFFER_PADDING_SIZE);
        }
        const std::uint8_t* tailSource[4] = {nullptr, nullptr, nullptr, nullptr};
        std::size_t at = 0;
        for (int plane = 0; plane < planeCount; ++plane) {
            const std::size_t bytes = static_cast<std::size_t>(tailRows(plane)) * static_cast<std::size_t>(strides[plane]);
            // Whole lines from their first byte: the crop's left edge is added back below.
            const std::uint8_t* first = source.planes[plane] - source.leftOffsets[plane] +
                                        static_cast<std::ptrdiff_t>(rowsOf(plane, head)) * strides[plane];
            std::memcpy(tailCopy.data() + at, first, bytes);
            tailSource[plane] = tailCopy.data() + at + source.leftOffsets[plane];
            at += bytes;
        }
        std::memset(tailCopy.data() + at, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        int lines = 0;
        if (head > 0) {
            const int made = sws_scale(scaler, source.planes, strides, 0, head, destination, destinationStrides);
            if (made < 0) {
                return false;
            }
            lines += made;
        }
        const int made = sws_scale(scaler, tailSource, strides, head, tail, destination, destinationStrides);
        return made >= 0 && lines + made > 0;
    }
};

CameraFrameConverter::CameraFrameConverter(std::size_t pictures, JpegDecoding decoding)
    : codec_(std::make_unique<Codec>()), decoding_(decoding), pool_(pictures) {}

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

CameraFrameConverter::Result CameraFrameConverter::convertJpeg(const CameraJpegDecoder::Header& header,
                                                              PixelSize raster) {
    if (static_cast<std::int64_t>(header.width) * header.height > mostPixels) {
        return {Outcome::corrupt, nullptr};
    }
    auto picture = pool_.take(raster);
    if (!picture) {
        return {Outcome::noPictureFree, nullptr};
    }
    Codec& codec = *codec_;
    const int width = header.width;
    const int height = header.height;
    codec.cb.fit(header.chromaWidth(), header.chromaHeight());
    codec.cr.fit(header.chromaWidth(), header.chromaHeight());
    // A picture of the raster's own size with chroma of half the width is decoded straight into
    // the picture's luma; its range is narrowed where it lies and its chroma interleaved once.
    const bool direct = picture->size() == PixelSize{width, height} && header.chromaStepX == 2;
    if (direct) {
        const auto luma = picture->plane(0);
        const auto chroma = picture->plane(1);
        // Each run of rows is narrowed and its chroma interleaved on the thread that decoded it.
        struct IntoPicture final : CameraJpegDecoder::RowsDecoded {
            std::span<std::uint8_t> luma;
            std::size_t lumaStride;
            std::span<std::uint8_t> chroma;
            std::size_t chromaStride;
            const DecodedPlane& cb;
            const DecodedPlane& cr;
            std::size_t width;
            bool chromaEveryLine;

            IntoPicture(PixelBuffer::Plane lumaPlane, PixelBuffer::Plane chromaPlane, const DecodedPlane& blue,
                        const DecodedPlane& red, std::size_t pictureWidth, bool everyLine)
                : luma(lumaPlane.bytes), lumaStride(lumaPlane.stride), chroma(chromaPlane.bytes),
                  chromaStride(chromaPlane.stride), cb(blue), cr(red), width(pictureWidth), chromaEveryLine(everyLine) {}

            void rowsDecoded(std::size_t first, std::size_t end) noexcept override {
                for (std::size_t row = first; row < end; ++row) {
                    narrowLumaRow(luma.data() + row * lumaStride, width);
                }
                // A run begins on an even row; of chroma on every line, the second line of each pair
                // stands for both, as libswscale's unfiltered conversion takes it.
                for (std::size_t row = first / 2; row < end / 2; ++row) {
                    const std::size_t from = chromaEveryLine ? 2 * row + 1 : row;
                    interleaveChromaRow(cb.bytes.data() + from * cb.stride, cr.bytes.data() + from * cr.stride,
                                        chroma.data() + row * chromaStride, width / 2);
                }
            }
        };
        IntoPicture into(luma, chroma, codec.cb, codec.cr, static_cast<std::size_t>(width), header.chromaStepY == 1);
        const CameraJpegDecoder::Plane target{luma.bytes.data(), luma.stride, static_cast<std::size_t>(height)};
        if (codec.jpeg.readPlanes(target, codec.cb.target(), codec.cr.target(), &into) !=
            CameraJpegDecoder::Status::ok) {
            return {Outcome::corrupt, nullptr};
        }
        return {Outcome::converted, std::move(picture)};
    }
    codec.luma.fit(width, height);
    if (codec.jpeg.readPlanes(codec.luma.target(), codec.cb.target(), codec.cr.target()) !=
        CameraJpegDecoder::Status::ok) {
        return {Outcome::corrupt, nullptr};
    }
    const std::uint8_t* planes[4] = {codec.luma.bytes.data(), codec.cb.bytes.data(), codec.cr.bytes.data(), nullptr};
    const int strides[4] = {static_cast<int>(codec.luma.stride), static_cast<int>(codec.cb.stride),
                            static_cast<int>(codec.cr.stride), 0};
    const AVPixelFormat format = header.chromaStepX == 1  ? AV_PIX_FMT_YUV444P
                                 : header.chromaStepY == 1 ? AV_PIX_FMT_YUV422P
                                                           : AV_PIX_FMT_YUV420P;
    if (!codec.scale(planes, strides, format, true, width, height, *picture, nullptr)) {
        return {Outcome::corrupt, nullptr};
    }
    return {Outcome::converted, std::move(picture)};
}

struct CameraFrameConverter::Source {
    const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool fullRange = false;
    int width = 0;
    int height = 0;
    /// The last line ends where the buffer does, without the room the scaler reads past it.
    bool endsItsBuffer = false;
};

CameraFrameConverter::Result CameraFrameConverter::convert(const CameraBufferView& buffer, PixelSize raster) {
    if (raster.isEmpty()) {
        return {Outcome::unsupported, nullptr};
    }
    Source source;
    source.fullRange = buffer.fullRange;
    source.width = static_cast<int>(buffer.size.width);
    source.height = static_cast<int>(buffer.size.height);
    Outcome found = Outcome::unsupported;
    if (buffer.pixelFormat == V4L2_PIX_FMT_MJPEG) {
        if (!isWholeJpeg(buffer.bytes)) {
            return {Outcome::truncated, nullptr};
        }
        CameraJpegDecoder::Header header;
        const auto status = decoding_ == JpegDecoding::libjpegTurbo ? codec_->jpeg.readHeader(buffer.bytes, header)
                                                                    : CameraJpegDecoder::Status::unsupported;
        if (status == CameraJpegDecoder::Status::corrupt) {
            return {Outcome::corrupt, nullptr};
        }
        if (status == CameraJpegDecoder::Status::ok) {
            return convertJpeg(header, raster);
        }
        // Layouts libjpeg-turbo's planes are not taken in go to libavcodec.
        found = decodedSource(buffer, source);
    } else {
        found = rawSource(buffer, source);
    }
    if (found != Outcome::converted) {
        return {found, nullptr};
    }
    return scaled(source, raster);
}

CameraFrameConverter::Outcome CameraFrameConverter::decodedSource(const CameraBufferView& buffer, Source& source) {
    const std::uint8_t* bytes = buffer.bytes.data();
    if (buffer.spareBytes >= AV_INPUT_BUFFER_PADDING_SIZE) {
        std::memset(buffer.bytes.data() + buffer.bytes.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    } else {
        padded_.assign(buffer.bytes.begin(), buffer.bytes.end());
        padded_.resize(buffer.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        bytes = padded_.data();
    }
    if (!codec_->decode(bytes, buffer.bytes.size())) {
        return Outcome::corrupt;
    }
    const AVFrame* frame = codec_->frame;
    source.fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    source.format = withoutFullRangeAlias(static_cast<AVPixelFormat>(frame->format), source.fullRange);
    source.width = frame->width;
    source.height = frame->height;
    for (int plane = 0; plane < 4; ++plane) {
        source.planes[plane] = frame->data[plane];
        source.strides[plane] = frame->linesize[plane];
    }
    return Outcome::converted;
}

CameraFrameConverter::Outcome CameraFrameConverter::rawSource(const CameraBufferView& buffer, Source& source) {
    // libswscale reads its source lines in blocks, a few dozen bytes past the last pixel of the last
    // line: a raw frame without the decoder's padding to spare after its used part has its last
    // lines scaled from a copy that has it (device buffers are rounded up to pages, so frames that
    // fill them exactly are common: 640 × 480 and 1280 × 720 YUYV).
    source.endsItsBuffer = buffer.spareBytes < AV_INPUT_BUFFER_PADDING_SIZE;
    int& width = source.width;
    int& height = source.height;
    switch (buffer.pixelFormat) {
    case V4L2_PIX_FMT_YUYV: {
        const std::size_t stride = std::max(buffer.bytesPerLine, static_cast<std::size_t>(width) * 2);
        // Four bytes hold a pair of pixels: of an odd width the scaler would read a whole pair for
        // the last pixel, past the end of the last line, so that column is left out.
        width &= ~1;
        if (width < 2 || height < 2 || buffer.bytes.size() < stride * static_cast<std::size_t>(height)) {
            return Outcome::truncated;
        }
        source.format = AV_PIX_FMT_YUYV422;
        source.planes[0] = buffer.bytes.data();
        source.strides[0] = static_cast<int>(stride);
        return Outcome::converted;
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
            return Outcome::truncated;
        }
        source.format = AV_PIX_FMT_NV12;
        source.planes[0] = buffer.bytes.data();
        source.planes[1] = source.planes[0] + luma;
        source.strides[0] = source.strides[1] = static_cast<int>(stride);
        return Outcome::converted;
    }
    default:
        return Outcome::unsupported;
    }
}

CameraFrameConverter::Result CameraFrameConverter::scaled(const Source& source, PixelSize raster) {
    auto picture = pool_.take(raster);
    if (!picture) {
        return {Outcome::noPictureFree, nullptr};
    }
    if (!codec_->scale(source.planes, source.strides, source.format, source.fullRange, source.width, source.height,
                       *picture, source.endsItsBuffer ? &padded_ : nullptr)) {
        return {Outcome::corrupt, nullptr};
    }
    return {Outcome::converted, std::move(picture)};
}

} // namespace ov::camera
