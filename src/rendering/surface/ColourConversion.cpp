#include "rendering/surface/ColourConversion.h"

#include "core/concurrency/UsableProcessors.h"
#include "core/concurrency/WorkSharing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace ov::rendering {

YCbCrConversion YCbCrConversion::forTags(const wire::WireColourTags& tags) noexcept {
    // Kr and Kb of the matrix; luma and chroma scaled from video range (219 and 224 steps).
    double kr = 0.2126;
    double kb = 0.0722;
    switch (tags.matrix) {
    case wire::WireYCbCrMatrix::bt601:
        kr = 0.299, kb = 0.114;
        break;
    case wire::WireYCbCrMatrix::bt2020:
        kr = 0.2627, kb = 0.0593;
        break;
    case wire::WireYCbCrMatrix::smpte240M:
        kr = 0.212, kb = 0.087;
        break;
    default:
        break;
    }
    const double kg = 1 - kr - kb;
    const double ys = 255.0 / 219.0;
    const double cs = 255.0 / 224.0;
    const double rCr = 2 * (1 - kr);
    const double bCb = 2 * (1 - kb);
    const double gCb = -bCb * kb / kg;
    const double gCr = -rCr * kr / kg;
    YCbCrConversion conversion;
    conversion.matrix = {static_cast<float>(ys), 0.0F, static_cast<float>(rCr * cs),
                         static_cast<float>(ys), static_cast<float>(gCb * cs), static_cast<float>(gCr * cs),
                         static_cast<float>(ys), static_cast<float>(bCb * cs), 0.0F};
    return conversion;
}

namespace {

typedef std::int32_t Lanes __attribute__((vector_size(16)));
typedef std::uint32_t Words __attribute__((vector_size(16)));
typedef std::uint8_t LaneBytes __attribute__((vector_size(4)));

/// Four pixels at once (two chroma pairs), each channel `clamp((y' × m0 + chroma terms + 2^15) >> 16, 0, 255)` as the
/// one-pixel path computes it, so both give the same bytes.
[[gnu::always_inline]] inline void convertFour(const std::uint8_t* yRow, const std::uint8_t* cRow, const std::array<std::int32_t, 9>& m,
                         std::uint8_t* out) noexcept {
    LaneBytes lumaBytes;
    LaneBytes chromaBytes;
    std::memcpy(&lumaBytes, yRow, sizeof lumaBytes);
    std::memcpy(&chromaBytes, cRow, sizeof chromaBytes);
    const Lanes luma = __builtin_convertvector(lumaBytes, Lanes);
    const Lanes chroma = __builtin_convertvector(chromaBytes, Lanes) - 128;
    const Lanes cb = __builtin_shufflevector(chroma, chroma, 0, 0, 2, 2);
    const Lanes cr = __builtin_shufflevector(chroma, chroma, 1, 1, 3, 3);
    const Lanes yy = (luma - 16) * m[0] + 32768;
    const auto channel = [](Lanes v) {
        v >>= 16;
        v = v < 0 ? 0 : v;
        v = v > 255 ? 255 : v;
        return __builtin_convertvector(v, Words);
    };
    const Words pixels = channel(yy + m[7] * cb) | (channel(yy + m[4] * cb + m[5] * cr) << 8) |
                         (channel(yy + m[2] * cr) << 16) | 0xFF000000U;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &pixels, sizeof pixels);
    } else {
        for (unsigned i = 0; i < 4; ++i) {
            for (unsigned byte = 0; byte < 4; ++byte) {
                out[4 * i + byte] = static_cast<std::uint8_t>(pixels[i] >> (8 * byte));
            }
        }
    }
}

/// Rows [first, end) of a video-range NV12 picture into BGRA, with the matrix `m` in fixed point
/// (16 fractional bits): four pixels at a time, then two pixels a chroma pair.
[[gnu::always_inline]] inline void convertRowsHere(const PixelBuffer::Plane& luma, const PixelBuffer::Plane& chroma, const std::array<std::int32_t, 9>& m,
                 std::size_t width, BgraImage& into, std::int64_t first, std::int64_t end) {
    const auto clampByte = [](std::int32_t v) {
        v = (v + 32768) >> 16;
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    };
    const auto put = [&](std::uint8_t* out, std::int32_t yy, std::int32_t blue, std::int32_t green, std::int32_t red) {
        out[0] = clampByte(yy + blue);
        out[1] = clampByte(yy + green);
        out[2] = clampByte(yy + red);
        out[3] = 255;
    };
    for (std::int64_t y = first; y < end; ++y) {
        const std::uint8_t* yRow = luma.bytes.data() + static_cast<std::size_t>(y) * luma.stride;
        const std::uint8_t* cRow = chroma.bytes.data() + static_cast<std::size_t>(y / 2) * chroma.stride;
        std::uint8_t* out = into.pixel(0, y);
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            convertFour(yRow + x, cRow + x, m, out + x * 4);
        }
        for (; x < width; x += 2) {
            const std::int32_t cb = cRow[x] - 128;
            const std::int32_t cr = cRow[x + 1] - 128;
            const std::int32_t blue = m[7] * cb;
            const std::int32_t green = m[4] * cb + m[5] * cr;
            const std::int32_t red = m[2] * cr;
            put(out + x * 4, (yRow[x] - 16) * m[0], blue, green, red);
            if (x + 1 < width) {
                put(out + x * 4 + 4, (yRow[x + 1] - 16) * m[0], blue, green, red);
            }
        }
    }
}

using RowConverter = void (*)(const PixelBuffer::Plane&, const PixelBuffer::Plane&, const std::array<std::int32_t, 9>&,
                              std::size_t, BgraImage&, std::int64_t, std::int64_t);

void convertRowsBaseline(const PixelBuffer::Plane& luma, const PixelBuffer::Plane& chroma,
                         const std::array<std::int32_t, 9>& m, std::size_t width, BgraImage& into, std::int64_t first,
                         std::int64_t end) {
    convertRowsHere(luma, chroma, m, width, into, first, end);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same rows for processors with SSE4.1 and AVX2, whose 32-bit lane multiplies and clamps take
// one instruction each; chosen at the first conversion (not by the loader, which sanitizers dislike).
[[gnu::target("sse4.1")]] void convertRowsSse41(const PixelBuffer::Plane& luma, const PixelBuffer::Plane& chroma,
                                               const std::array<std::int32_t, 9>& m, std::size_t width,
                                               BgraImage& into, std::int64_t first, std::int64_t end) {
    convertRowsHere(luma, chroma, m, width, into, first, end);
}

[[gnu::target("avx2")]] void convertRowsAvx2(const PixelBuffer::Plane& luma, const PixelBuffer::Plane& chroma,
                                            const std::array<std::int32_t, 9>& m, std::size_t width, BgraImage& into,
                                            std::int64_t first, std::int64_t end) {
    convertRowsHere(luma, chroma, m, width, into, first, end);
}
#endif

/// The row converter for this processor.
RowConverter rowConverter() {
    static const RowConverter chosen = [] {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            return &convertRowsAvx2;
        }
        if (__builtin_cpu_supports("sse4.1")) {
            return &convertRowsSse41;
        }
#endif
        return &convertRowsBaseline;
    }();
    return chosen;
}

/// Threads for converting a picture of `pixels`: one for each million pixels, at most one for each
/// processor this process may run on (counted once) and at most four.
std::size_t conversionThreads(std::int64_t pixels) {
    constexpr std::int64_t pixelsPerThread = 1'000'000;
    static const int usable = usableProcessors(4);
    return workersFor(static_cast<std::size_t>(std::max<std::int64_t>(pixels, 0)),
                      static_cast<std::size_t>(pixelsPerThread), usable);
}

} // namespace

void convertToBgra(const PixelBuffer& picture, BgraImage& into) {
    const PixelSize size = picture.size();
    if (into.size != size) {
        into = BgraImage(size);
    }
    const auto width = static_cast<std::size_t>(size.width);
    if (picture.layout() == PixelLayout::bgra) {
        const auto plane = picture.plane(0);
        for (std::int64_t y = 0; y < size.height; ++y) {
            std::memcpy(into.pixel(0, y), plane.bytes.data() + static_cast<std::size_t>(y) * plane.stride, width * 4);
        }
        return;
    }
    const YCbCrConversion conversion = YCbCrConversion::forTags(picture.colourAttachments());
    std::array<std::int32_t, 9> m{};
    for (std::size_t i = 0; i < 9; ++i) {
        m[i] = static_cast<std::int32_t>(std::lround(conversion.matrix[i] * 65536.0F));
    }
    const auto luma = picture.plane(0);
    const auto chroma = picture.plane(1);
    // A large picture is cut into bands of rows, each on a thread of its own, the first on this one:
    // the caller (the painting thread) waits a fraction as long.
    const RowConverter convertRows = rowConverter();
    const std::size_t parts = conversionThreads(size.width * size.height);
    const std::int64_t share = (size.height + static_cast<std::int64_t>(parts) - 1) / static_cast<std::int64_t>(parts);
    shareOut(parts, 1, parts, [&](std::size_t, std::size_t part) {
        const std::int64_t first = std::min(size.height, static_cast<std::int64_t>(part) * share);
        convertRows(luma, chroma, m, width, into, first, std::min(size.height, first + share));
    });
}

} // namespace ov::rendering
