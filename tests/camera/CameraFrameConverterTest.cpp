/*
 * Feeds the frame converter raw and JPEG frames as a capture device would hand them over and
 * checks the NV12 pictures that come out. Raw frames lie directly before an unreadable page, so a
 * read beyond the buffer ends the run instead of going unnoticed. Pictures are judged against the
 * source's own bytes, against ffmpeg's conversion, or against a second converter that got the same
 * frame under other conditions. Several tests use one converter repeatedly, because it keeps
 * memory and pictures between frames and these must not show in the next result.
 */
#include "camera/capture/CameraFrameConverter.h"

#include "CameraTestKit.h"
#include "camera/testing/TestJpegFrames.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ov::camera_frame_converter_test {

using namespace ov::camera;

/// A device's buffer: `used` bytes of frame and `spare` bytes after them, and right behind those a
/// page that may not be read, as the end of a mapped capture buffer can be. libswscale is not
/// instrumented, so the page is what catches it reading past the buffer.
class GuardedBuffer {
public:
    // Spare bytes are readable but lie outside the frame; the converter is told of them
    // separately.
    GuardedBuffer(std::size_t used, std::size_t spare) : used_(used), spare_(spare) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Rounds the bytes up to whole pages and adds one for the guard. With pages of 4096, a
        // frame of 1024 bytes and no spare take 4096 + 4096 = 8192 bytes.
        mapped_ = (used + spare + page - 1) / page * page + page;
        void* map = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // When this throws, the destructor does not run, and there is no mapping to give back.
        if (map == MAP_FAILED) {
            throw std::runtime_error("no mapping");
        }
        base_ = static_cast<std::uint8_t*>(map);
        ::mprotect(base_ + mapped_ - page, page, PROT_NONE);
        // Pushes the data to the end of the readable pages, so its last byte touches the guard. In
        // the example it starts at 8192 - 4096 - 1024 = 3072 and ends at 4096. Any slack lies in
        // front, where a read past the end can't hide in it.
        bytes_ = base_ + mapped_ - page - used - spare;
        for (std::size_t i = 0; i < used + spare; ++i) {
            // The remainder is taken before 16 is added, so values run from 16 to 215 and repeat
            // after 200 bytes. Byte 30 gets 16 + 210 % 200 = 26. Neighbouring bytes differ, so
            // shifted or swapped lines show up.
            bytes_[i] = static_cast<std::uint8_t>(16 + i * 7 % 200);
        }
    }
    // A copy would unmap the same pages a second time.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    ~GuardedBuffer() { ::munmap(base_, mapped_); }

    // The span ends at the used bytes and the spare ones are passed as a count. The view borrows
    // the mapping, so the buffer must outlive it. The tests pass 0 bytes per line, as their lines
    // are packed without gaps.
    CameraBufferView view(std::uint32_t format, PixelSize size, std::size_t bytesPerLine) const {
        return CameraBufferView{format, size, bytesPerLine, false, std::span<std::uint8_t>(bytes_, used_), spare_};
    }

private:
    std::size_t used_;
    std::size_t spare_;
    std::size_t mapped_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* bytes_ = nullptr;
};

struct RawCase {
    const char* name;
    std::uint32_t format;
    PixelSize size;
    std::size_t used;
    std::size_t spare;
    PixelSize raster;
};

TEST(CameraFrameConverter, ReadsARawFrameOnlyWithinItsBufferWhateverItsSidesAndSpareBytes) {
    // NV12 at 640 x 33 has 21,120 luma and 10,560 chroma bytes, which is 16.5 chroma lines.
    // Reading 17 whole lines would take 320 bytes more than the frame has, and the 64 spare bytes
    // would not cover that.
    const RawCase cases[] = {
        // Scaled, the scaler reads its source lines in blocks past the last pixel of the last line.
        {"YUYV filling its buffer, scaled up", V4L2_PIX_FMT_YUYV, {32, 16}, 32 * 16 * 2, 0, {137, 119}},
        {"NV12 filling its buffer, scaled up", V4L2_PIX_FMT_NV12, {32, 16}, 32 * 16 * 3 / 2, 0, {59, 71}},
        // Of an odd height, NV12 has half a chroma line less than whole lines would need.
        {"NV12 of an odd height", V4L2_PIX_FMT_NV12, {640, 33}, 640 * 33 * 3 / 2, 64, {640, 33}},
        {"NV12 of an odd height, scaled", V4L2_PIX_FMT_NV12, {640, 33}, 640 * 33 * 3 / 2, 64, {320, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GuardedBuffer buffer(c.used, c.spare);
        CameraFrameConverter converter;
        const auto result = converter.convert(buffer.view(c.format, c.size, 0), c.raster);
        ASSERT_EQ(result.outcome, CameraFrameConverter::Outcome::converted);
        // Chroma covers two pixels each way, so odd sides are rounded up to even ones: 137 x 119
        // becomes 138 x 120, and 640 x 33 becomes 640 x 34.
        EXPECT_EQ(result.picture->size(), (PixelSize{(c.raster.width + 1) / 2 * 2, (c.raster.height + 1) / 2 * 2}));
    }
}

TEST(CameraFrameConverter, AnNv12FrameTakenAtTheRastersSizeKeepsEveryLumaAndChromaByte) {
    // Whole or cropped from a taller frame, with room after it or filling its buffer: the picture
    // holds the source's own bytes (libswscale's copy of such a frame leaves the chroma unwritten).
    struct Nv12Case {
        const char* name;
        PixelSize size;
        std::size_t spare;
        PixelSize raster;
        int firstLine; // of the source, where the crop begins
    };
    // The crop is centred: 480 - 360 leaves 120 lines, 60 of them above the picture.
    const Nv12Case cases[] = {
        {"at its own size", {640, 480}, 4096, {640, 480}, 0},
        {"filling its buffer", {640, 480}, 0, {640, 480}, 0},
        {"cropped to a wider shape", {640, 480}, 0, {640, 360}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size of the luma plane is also the offset at which the chroma plane starts in the
        // packed source.
        const auto luma = static_cast<std::size_t>(c.size.width * c.size.height);
        const GuardedBuffer buffer(luma * 3 / 2, c.spare);
        CameraFrameConverter converter;
        const auto view = buffer.view(V4L2_PIX_FMT_NV12, c.size, 0);
        const auto result = converter.convert(view, c.raster);
        ASSERT_EQ(result.outcome, CameraFrameConverter::Outcome::converted);
        const auto width = static_cast<std::size_t>(c.raster.width);
        // Lines are counted instead of checked one by one, so a broken plane gives one failure
        // with its extent and not hundreds.
        int wrong = 0;
        for (std::size_t plane = 0; plane < 2; ++plane) {
            const auto picture = result.picture->plane(plane);
            // The chroma plane has half the lines, but each is as wide in bytes as a luma line,
            // since it holds Cb and Cr in turn.
            const std::size_t lines = static_cast<std::size_t>(plane == 0 ? c.raster.height : c.raster.height / 2);
            // For the crop, luma starts at 60 x 640 = 38,400 and chroma at 307,200 + 30 x 640 =
            // 326,400.
            const std::size_t first = plane == 0 ? static_cast<std::size_t>(c.firstLine) * width
                                                 : luma + static_cast<std::size_t>(c.firstLine / 2) * width;
            for (std::size_t line = 0; line < lines; ++line) {
                // The picture advances by its own stride and the source by its width. Only the
                // width is compared, as bytes between the end of a line and the stride are no part
                // of the picture.
                wrong += std::memcmp(picture.bytes.data() + line * picture.stride, view.bytes.data() + first + line * width,
                                     width) != 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "lines that differ from the source";
    }
}

/// A JPEG as a device's buffer holds it, with room after it.
struct JpegBuffer {
    // The length is noted before the buffer grows, so the added zero bytes count as room and not
    // as part of the JPEG.
    explicit JpegBuffer(std::vector<std::uint8_t> jpeg) : bytes(std::move(jpeg)), used(bytes.size()) {
        bytes.resize(used + 4096);
    }
    // Points into this object's memory, which must therefore outlive the conversion.
    CameraBufferView view(PixelSize size) {
        return CameraBufferView{V4L2_PIX_FMT_MJPEG, size, 0, true, std::span(bytes).first(used), bytes.size() - used};
    }
    // Declared before the length, which is read from it during construction; the other way round,
    // the length would be taken from a vector that does not exist yet.
    std::vector<std::uint8_t> bytes;
    std::size_t used;
};

/// The largest difference between two pictures' bytes, luma and chroma apart.
struct Difference {
    int luma = 0;
    int chroma = 0;
};

// Walks both NV12 planes byte by byte, each picture by its own stride. The size comes from the
// first picture, so the second must be at least as large. A result of 0 means equal pictures,
// whatever their padding holds.
Difference largestDifference(const PixelBuffer& a, const PixelBuffer& b) {
    Difference largest;
    const auto width = static_cast<std::size_t>(a.size().width);
    const auto height = static_cast<std::size_t>(a.size().height);
    for (std::size_t plane = 0; plane < 2; ++plane) {
        const auto one = a.plane(plane);
        const auto other = b.plane(plane);
        // A reference, so that one loop serves both planes and raises the field that belongs to
        // the plane in hand.
        int& most = plane == 0 ? largest.luma : largest.chroma;
        for (std::size_t row = 0; row < (plane == 0 ? height : height / 2); ++row) {
            for (std::size_t column = 0; column < width; ++column) {
                most = std::max(most, std::abs(int(one.bytes[row * one.stride + column]) -
                                               int(other.bytes[row * other.stride + column])));
            }
        }
    }
    return largest;
}

TEST(CameraFrameConverter, ScalesARawFrameThatFillsItsBufferFromTheBufferCopyingOnlyItsLastLines) {
    struct FullCase {
        const char* name;
        std::uint32_t format;
        PixelSize size;
        // YUYV stores two luma samples with one Cb and one Cr, 4 bytes; NV12 averages 3 bytes for
        // a pair, because its chroma is shared by two lines.
        std::size_t bytesPerPixelPair; // of a pair of luma samples, chroma included
        PixelSize raster;
    };
    // Page-rounded device buffers fill exactly at these sizes.
    const FullCase cases[] = {
        {"YUYV 640x480 at its own size", V4L2_PIX_FMT_YUYV, {640, 480}, 4, {640, 480}},
        {"YUYV 1280x720 scaled down", V4L2_PIX_FMT_YUYV, {1280, 720}, 4, {640, 360}},
        {"YUYV 640x480 cropped and scaled up", V4L2_PIX_FMT_YUYV, {640, 480}, 4, {1280, 720}},
        {"NV12 1280x720 at its own size", V4L2_PIX_FMT_NV12, {1280, 720}, 3, {1280, 720}},
        {"NV12 640x480 cropped", V4L2_PIX_FMT_NV12, {640, 480}, 3, {640, 360}},
        {"YUYV of short lines", V4L2_PIX_FMT_YUYV, {32, 16}, 4, {137, 119}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For YUYV at 640 x 480 that is 307,200 / 2 x 4 = 614,400 bytes.
        const std::size_t used =
            static_cast<std::size_t>(c.size.width * c.size.height) / 2 * c.bytesPerPixelPair;
        // The same bytes, once with nothing after them and once with room to spare.
        const GuardedBuffer full(used, 0);
        // Both buffers are filled by the same pattern counted from their first byte, so the frames
        // are identical and a difference can come only from how the end of the buffer is handled.
        const GuardedBuffer roomy(used, 4096);
        CameraFrameConverter fromFull;
        CameraFrameConverter fromRoomy;
        // The second round meets converters that already hold what the first one set up, and it
        // must give the same equality.
        for (int round = 0; round < 2; ++round) {
            const auto ours = fromFull.convert(full.view(c.format, c.size, 0), c.raster);
            const auto reference = fromRoomy.convert(roomy.view(c.format, c.size, 0), c.raster);
            ASSERT_EQ(ours.outcome, CameraFrameConverter::Outcome::converted);
            ASSERT_EQ(reference.outcome, CameraFrameConverter::Outcome::converted);
            const auto difference = largestDifference(*ours.picture, *reference.picture);
            EXPECT_EQ(difference.luma, 0);
            EXPECT_EQ(difference.chroma, 0);
        }
        // Bytes in one source line: two for each pixel in YUYV, one in the luma plane of NV12.
        const std::size_t line = c.format == V4L2_PIX_FMT_YUYV ? static_cast<std::size_t>(c.size.width) * 2
                                                               : static_cast<std::size_t>(c.size.width);
        // A few lines, not the frame (the shortest lines take more of them to hold the read past).
        EXPECT_LE(fromFull.copyBytes(), std::max<std::size_t>(4 * line, 512) + 64);
        // With 4096 bytes behind the frame, reads past its end land in readable memory, so nothing
        // has to be copied.
        EXPECT_EQ(fromRoomy.copyBytes(), 0U);
    }
}

struct JpegCase {
    const char* layout;
    PixelSize size;
    PixelSize raster;
};

// Chroma of half the width, of half the width and height, and on every pixel; at the picture's own
// size (decoded into the picture, or scaled one to one) and scaled. 632x344 ends in half blocks.
const JpegCase jpegCases[] = {
    {"yuvj422p", {640, 360}, {640, 360}}, {"yuvj420p", {640, 360}, {640, 360}}, {"yuvj444p", {640, 360}, {640, 360}},
    {"yuvj422p", {640, 360}, {1280, 720}}, {"yuvj420p", {640, 360}, {320, 180}}, {"yuvj420p", {632, 344}, {632, 344}},
    {"yuvj422p", {632, 344}, {632, 344}},
};

// An outside reference for both decoders: an error they share would pass when they are compared
// only with each other.
TEST(CameraFrameConverter, MakesEveryJpegLayoutTheSamePictureAsFfmpegsOwnConversion) {
    for (const auto& c : jpegCases) {
        // ffmpeg scales with another filter: only pictures of the raster's own size compare.
        if (c.size != c.raster) {
            continue;
        }
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.size.width) + "x" + std::to_string(c.size.height) +
                     " to " + std::to_string(c.raster.width) + "x" + std::to_string(c.raster.height));
        const auto jpegs = testing::TestSourceFrames::jpeg(c.size, 1, c.layout);
        const auto expected = testing::TestSourceFrames::nv12(c.size, 1, c.raster, c.layout);
        // Both results are dereferenced below, so this check has to come first.
        OV_REQUIRE_FFMPEG(jpegs && expected);
        for (const auto decoding : {CameraFrameConverter::JpegDecoding::libjpegTurbo,
                                    CameraFrameConverter::JpegDecoding::libavcodec}) {
            SCOPED_TRACE(decoding == CameraFrameConverter::JpegDecoding::libjpegTurbo ? "libjpeg-turbo" : "libavcodec");
            CameraFrameConverter converter(4, decoding);
            // Each decoder gets its own copy, since the view gives write access to the bytes.
            JpegBuffer buffer((*jpegs)[0]);
            const auto result = converter.convert(buffer.view(c.size), c.raster);
            ASSERT_EQ(result.outcome, CameraFrameConverter::Outcome::converted);
            // 35 dB allows a mean squared error of about 20.6, or roughly 4.5 steps of 255. That
            // leaves room for different rounding, while swapped or shifted chroma would fall far
            // below it.
            EXPECT_GE(testing::nv12Psnr(*result.picture, (*expected)[0]), 35.0);
        }
    }
}

// Scaled cases take part here, unlike in the comparison with ffmpeg, because both pictures pass
// through this converter's own scaling.
TEST(CameraFrameConverter, DecodesJpegWithLibjpegTurboAsLibavcodecDoesWithinItsRounding) {
    for (const auto& c : jpegCases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.size.width) + "x" + std::to_string(c.size.height) +
                     " to " + std::to_string(c.raster.width) + "x" + std::to_string(c.raster.height));
        const auto jpegs = testing::TestSourceFrames::jpeg(c.size, 2, c.layout);
        OV_REQUIRE_FFMPEG(jpegs);
        // Both converters live outside the loops, so four frames run through each one.
        CameraFrameConverter turbo(4, CameraFrameConverter::JpegDecoding::libjpegTurbo);
        CameraFrameConverter libavcodec(4, CameraFrameConverter::JpegDecoding::libavcodec);
        // Twice, the second time into a picture used before and with the decoder's memory reused.
        for (int round = 0; round < 2; ++round) {
            for (const auto& jpeg : *jpegs) {
                JpegBuffer one(jpeg);
                JpegBuffer other(jpeg);
                const auto ours = turbo.convert(one.view(c.size), c.raster);
                const auto theirs = libavcodec.convert(other.view(c.size), c.raster);
                ASSERT_EQ(ours.outcome, CameraFrameConverter::Outcome::converted);
                ASSERT_EQ(theirs.outcome, CameraFrameConverter::Outcome::converted);
                const auto difference = largestDifference(*ours.picture, *theirs.picture);
                // Decoders may round the inverse transform and the chroma differently, so a
                // difference of two steps is accepted, for each byte and not on average.
                EXPECT_LE(difference.luma, 2);
                EXPECT_LE(difference.chroma, 2);
            }
        }
    }
}

TEST(CameraFrameConverter, MakesAFrameWithRestartMarkersThePictureLibavcodecMakes) {
    // Large enough to be decoded in bands, each run of rows put into the picture by its own thread.
    const PixelSize size{1920, 1080};
    // Shared by both chroma layouts, so the change from the first to the second also happens
    // within a running converter.
    CameraFrameConverter turbo(4, CameraFrameConverter::JpegDecoding::libjpegTurbo);
    CameraFrameConverter libavcodec(4, CameraFrameConverter::JpegDecoding::libavcodec);
    // The vertical chroma step is what varies; the horizontal one stays at 2. A step of 1 keeps a
    // chroma line for each luma line, a step of 2 one for every two.
    for (const int chromaStepY : {1, 2}) {
        SCOPED_TRACE(chromaStepY == 1 ? "4:2:2" : "4:2:0");
        // Two patterns in a row, so a band left over from the earlier picture would show as a
        // difference.
        for (unsigned seed = 0; seed < 2; ++seed) {
            // Restart markers reset the coding state, which is what allows decoding to begin in
            // the middle of the scan.
            const auto jpeg = testing::TestJpegFrames::encode(size, testing::TestJpegFrames::pattern(size, seed), 2,
                                                              chromaStepY, 90, {.rows = 1});
            JpegBuffer one(jpeg);
            JpegBuffer other(jpeg);
            const auto ours = turbo.convert(one.view(size), size);
            const auto theirs = libavcodec.convert(other.view(size), size);
            ASSERT_EQ(ours.outcome, CameraFrameConverter::Outcome::converted);
            ASSERT_EQ(theirs.outcome, CameraFrameConverter::Outcome::converted);
            const auto difference = largestDifference(*ours.picture, *theirs.picture);
            EXPECT_LE(difference.luma, 2);
            EXPECT_LE(difference.chroma, 2);
        }
    }
}

std::vector<std::uint8_t> withMarkerInsideTheScan(std::vector<std::uint8_t> jpeg) {
    // An end-of-image marker cut into the middle of the coded picture.
    const std::size_t middle = jpeg.size() / 2;
    // Writes the marker 32 times over 64 bytes and leaves the length as it was. The JPEG must have
    // at least 128 bytes, or the writes would run past its end.
    for (std::size_t at = middle; at < middle + 64; at += 2) {
        jpeg[at] = 0xFF;
        jpeg[at + 1] = 0xD9;
    }
    return jpeg;
}

// Rewrites the size in the header and leaves the coded picture as it is. A JPEG without a baseline
// frame header comes back unchanged.
std::vector<std::uint8_t> declaringSize(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
    // Begins behind the two bytes of the start marker. The bound keeps the furthest byte written,
    // at + 8, inside the vector.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            // After the marker come two bytes of length and one of precision, then the height and
            // the width, high byte first. 8192 is 0x2000 and is stored as 0x20, 0x00.
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            // Stops at the first match; the same two bytes further on could belong to something
            // else.
            break;
        }
    }
    return jpeg;
}

TEST(CameraFrameConverter, RefusesADamagedJpegAndConvertsTheNextOne) {
    const auto jpegs = testing::TestSourceFrames::jpeg({640, 360}, 1);
    OV_REQUIRE_FFMPEG(jpegs);
    const auto& good = (*jpegs)[0];
    struct Damage {
        const char* name;
        std::vector<std::uint8_t> jpeg;
        CameraFrameConverter::Outcome outcome;
    };
    // The outcomes tell two failures apart: data that stops too early is truncated, data that
    // contradicts itself is corrupt. The four-byte JPEG has its end marker, so it counts as
    // corrupt although it holds no picture. 8192 x 8192 would be 67,108,864 pixels.
    const std::vector<Damage> damages{
        {"a marker inside the coded picture", withMarkerInsideTheScan(good), CameraFrameConverter::Outcome::corrupt},
        {"more pixels than taken", declaringSize(good, 8192, 8192), CameraFrameConverter::Outcome::corrupt},
        {"no picture after its header", std::vector<std::uint8_t>(good.begin(), good.begin() + 700),
         CameraFrameConverter::Outcome::truncated},
        {"its end marker right after its start", {0xFF, 0xD8, 0xFF, 0xD9}, CameraFrameConverter::Outcome::corrupt},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // The same converter takes the damaged frame and then the good one, so whatever the
        // failure leaves behind meets the next decode.
        CameraFrameConverter converter;
        JpegBuffer damaged(damage.jpeg);
        EXPECT_EQ(converter.convert(damaged.view({640, 360}), {640, 360}).outcome, damage.outcome);
        JpegBuffer whole(good);
        const auto next = converter.convert(whole.view({640, 360}), {640, 360});
        ASSERT_EQ(next.outcome, CameraFrameConverter::Outcome::converted);
        // A converter that never saw damage gives the reference. Decoder and input are the same,
        // so the pictures must be equal to the byte and no tolerance applies.
        CameraFrameConverter fresh;
        JpegBuffer again(good);
        const auto reference = fresh.convert(again.view({640, 360}), {640, 360});
        ASSERT_EQ(reference.outcome, CameraFrameConverter::Outcome::converted);
        const auto difference = largestDifference(*next.picture, *reference.picture);
        EXPECT_EQ(difference.luma, 0);
        EXPECT_EQ(difference.chroma, 0);
    }
}

} // namespace ov::camera_frame_converter_test
