#include "camera/capture/CameraJpegDecoder.h"

#include "camera/testing/TestJpegFrames.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace ov::camera_jpeg_decoder_test {

using namespace ov::camera;
using camera::testing::TestJpegFrames;
using Status = CameraJpegDecoder::Status;

/// A frame's three planes, rows wider than the picture and bytes no decoder writes, so that rows a
/// decoder skipped or wrote twice as wide show.
struct Planes {
    std::size_t lumaStride = 0;
    std::size_t chromaStride = 0;
    std::size_t lumaRows = 0;
    std::size_t chromaRows = 0;
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> cb;
    std::vector<std::uint8_t> cr;

    explicit Planes(const CameraJpegDecoder::Header& header)
        : lumaStride((static_cast<std::size_t>(header.width) + 15) / 16 * 16 + 32),
          chromaStride((static_cast<std::size_t>(header.chromaWidth()) + 15) / 16 * 16 + 32),
          lumaRows(static_cast<std::size_t>(header.height)),
          chromaRows(static_cast<std::size_t>(header.chromaHeight())), luma(lumaStride * lumaRows, 0x5A),
          cb(chromaStride * chromaRows, 0x5A), cr(chromaStride * chromaRows, 0x5A) {}

    bool operator==(const Planes&) const = default;
};

struct Decoded {
    Status status = Status::corrupt;
    std::vector<Planes> planes;
};

/// Reads one frame with `decoder` into fresh planes.
Status decode(CameraJpegDecoder& decoder, std::span<const std::uint8_t> jpeg, std::vector<Planes>& into) {
    CameraJpegDecoder::Header header;
    const Status read = decoder.readHeader(jpeg, header);
    if (read != Status::ok) {
        return read;
    }
    Planes& planes = into.emplace_back(header);
    return decoder.readPlanes({planes.luma.data(), planes.lumaStride, planes.lumaRows},
                              {planes.cb.data(), planes.chromaStride, planes.chromaRows},
                              {planes.cr.data(), planes.chromaStride, planes.chromaRows});
}

/// The offsets of the restart markers in a frame's coded data, in order.
std::vector<std::size_t> restartMarkers(const std::vector<std::uint8_t>& jpeg) {
    std::size_t at = 2;
    while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)) {
        ++at;
    }
    std::vector<std::size_t> markers;
    for (; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) {
            markers.push_back(at);
        }
    }
    return markers;
}

struct LayoutCase {
    const char* name;
    PixelSize size;
    int chromaStepX;
    int chromaStepY;
    TestJpegFrames::Restarts restarts;
    /// Whether the frame is cut into bands (the rest is decoded whole).
    bool banded;
};

const LayoutCase layoutCases[] = {
    {"4:2:2 without restart markers", {1920, 1080}, 2, 1, {}, false},
    {"4:2:2, a restart every row of blocks", {1920, 1080}, 2, 1, {.rows = 1}, true},
    {"4:2:0, a restart every row of blocks", {1920, 1080}, 2, 2, {.rows = 1}, true},
    {"4:2:0, an odd height, the last row of blocks part-filled", {1280, 721}, 2, 2, {.rows = 1}, true},
    {"4:2:2, odd sides, a restart every second row", {1283, 723}, 2, 1, {.rows = 2}, true},
    {"4:4:4, a restart every row of blocks", {1280, 720}, 1, 1, {.rows = 1}, true},
    // 7 blocks a restart: only every 120th restart of a 120-block row begins a row (at every 7th row).
    {"4:2:0, restarts every 7 blocks, a few on row starts", {1920, 1080}, 2, 2, {.blocks = 7}, true},
    // 7199 of 7200 blocks: the only restart begins inside the last row.
    {"4:2:2, a restart that begins no row", {1280, 720}, 2, 1, {.blocks = 7199}, false},
    {"4:2:2, too small to gain from bands", {640, 360}, 2, 1, {.rows = 1}, false},
};

TEST(CameraJpegDecoder, DecodesFramesInBandsToTheSameBytesAsOneDecompressor) {
    for (const auto& c : layoutCases) {
        SCOPED_TRACE(c.name);
        CameraJpegDecoder whole(1);
        CameraJpegDecoder inBands(4);
        // A stream of different pictures through the same decoders: bands keep nothing of the last frame.
        for (unsigned seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE("picture " + std::to_string(seed));
            const auto pixels = TestJpegFrames::pattern(c.size, seed);
            const auto plain = TestJpegFrames::encode(c.size, pixels, c.chromaStepX, c.chromaStepY, 90, {});
            const auto jpeg = TestJpegFrames::encode(c.size, pixels, c.chromaStepX, c.chromaStepY, 90, c.restarts);
            std::vector<Planes> expected;
            std::vector<Planes> got;
            ASSERT_EQ(decode(whole, plain, expected), Status::ok);
            ASSERT_EQ(decode(inBands, jpeg, got), Status::ok);
            EXPECT_EQ(inBands.lastBands() > 1, c.banded) << inBands.lastBands() << " bands";
            // Restart markers change how coefficients are coded, not what they are.
            EXPECT_TRUE(got.front() == expected.front());
            ASSERT_EQ(decode(whole, jpeg, expected), Status::ok);
            EXPECT_TRUE(got.front() == expected.back());
        }
    }
}

/// A frame with bytes of one restart segment left out but its first `kept`.
std::vector<std::uint8_t> cutShort(std::vector<std::uint8_t> jpeg, std::size_t segment, std::size_t kept) {
    const auto markers = restartMarkers(jpeg);
    const std::size_t begin = markers.at(segment - 1) + 2 + kept;
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(begin),
               jpeg.begin() + static_cast<std::ptrdiff_t>(markers.at(segment)));
    return jpeg;
}

/// A frame whose `index`th restart marker carries another number.
std::vector<std::uint8_t> misnumbered(std::vector<std::uint8_t> jpeg, std::size_t index) {
    const auto markers = restartMarkers(jpeg);
    jpeg.at(markers.at(index) + 1) = 0xD0 + (jpeg[markers[index] + 1] - 0xD0 + 3) % 8;
    return jpeg;
}

/// A frame with the image's end inside one restart segment.
std::vector<std::uint8_t> endedInside(std::vector<std::uint8_t> jpeg, std::size_t segment) {
    const auto markers = restartMarkers(jpeg);
    const std::size_t at = (markers.at(segment - 1) + markers.at(segment)) / 2;
    jpeg[at] = 0xFF;
    jpeg[at + 1] = 0xD9;
    return jpeg;
}

TEST(CameraJpegDecoder, AFrameWithADamagedBandIsCorruptAsAWholeAndTheNextIsDecoded) {
    const PixelSize size{1920, 1080};
    const auto pixels = TestJpegFrames::pattern(size, 5);
    // 135 rows of blocks with a restart each: a band may begin at every eighth segment.
    const auto good = TestJpegFrames::encode(size, pixels, 2, 1, 90, {.rows = 1});
    ASSERT_EQ(restartMarkers(good).size(), 134u);
    struct Damage {
        std::string name;
        std::vector<std::uint8_t> jpeg;
    };
    std::vector<Damage> damages = {
        {"a segment of the first band cut short", cutShort(good, 3, 4)},
        {"a segment in the middle cut short", cutShort(good, 67, 4)},
        {"a segment of the last band cut short", cutShort(good, 133, 4)},
        {"the frame ending inside the last band", endedInside(good, 130)},
        {"a misnumbered marker inside a band", misnumbered(good, 50)},
    };
    // Wherever the bands are cut: the last segment before each place a band may begin, and the
    // marker there.
    for (std::size_t segment = 8; segment < 135; segment += 8) {
        damages.push_back({"segment " + std::to_string(segment - 1) + " cut short", cutShort(good, segment - 1, 4)});
        damages.push_back({"marker " + std::to_string(segment) + " misnumbered", misnumbered(good, segment - 1)});
    }
    CameraJpegDecoder whole(1);
    CameraJpegDecoder inBands(4);
    std::vector<Planes> expected;
    ASSERT_EQ(decode(whole, good, expected), Status::ok);
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::vector<Planes> got;
        EXPECT_EQ(decode(whole, damage.jpeg, got), Status::corrupt);
        EXPECT_EQ(decode(inBands, damage.jpeg, got), Status::corrupt);
        got.clear();
        ASSERT_EQ(decode(inBands, good, got), Status::ok);
        EXPECT_GT(inBands.lastBands(), 1);
        EXPECT_TRUE(got.front() == expected.front());
    }
}

} // namespace ov::camera_jpeg_decoder_test
