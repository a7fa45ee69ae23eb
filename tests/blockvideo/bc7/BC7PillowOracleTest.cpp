// BC7 decoding checked against Pillow's own decoder, run live on blocks drawn at random for every
// mode: many more blocks than the committed fixtures hold, so that every partition, p-bit, anchor,
// rotation and index-set choice of every mode meets values Pillow decoded independently.
#include "blockvideo/bc7/BC7Block.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace ov::blockvideo::bc7_pillow_oracle_test {
namespace {

// At 128 blocks a row, the 1024 blocks of a mode fill 8 whole rows, and all eight modes make 64
// rows, a picture of 512 x 256 pixels. The total must stay a multiple of blocksAcross, because the
// row count comes from an integer division.
constexpr int blocksAcross = 128;
constexpr int blocksPerMode = 1024;
constexpr const char* python = "/usr/bin/python3";

/// Decodes a picture of BC7 blocks (row by row, `across` a row) with Pillow through a DDS file;
/// the red, green, blue, alpha pixels, or none when Pillow cannot be run here.
std::optional<std::vector<std::uint8_t>> decodeWithPillow(const std::vector<std::uint8_t>& blocks, int across) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("ov-bc7-oracle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto in = folder / "blocks.bin";
    const auto out = folder / "pixels.bin";
    const auto script = folder / "decode.py";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(blocks.data()), static_cast<std::streamsize>(blocks.size()));
    const int width = across * 4;
    const int height = static_cast<int>(blocks.size() / 16) / across * 4;
    // The script puts a DDS header in front of the untouched blocks so that Pillow opens them as
    // an image. Its header pieces of 28, 44, 32 and 20 bytes add up to 124, the first number
    // packed. The size is written into the script text, while the two file paths arrive as
    // arguments.
    std::ofstream(script) << "import io, struct, sys\n"
                             "from PIL import Image\n"
                             "w, h = " << width << ", " << height << "\n"
                             "b = open(sys.argv[1], 'rb').read()\n"
                             "head = struct.pack('<7I', 124, 0x81007, h, w, len(b), 0, 0) + b'\\0' * 44\n"
                             "head += struct.pack('<8I', 32, 4, 0x30315844, 0, 0, 0, 0, 0) + struct.pack('<5I', 0x1000, 0, 0, 0, 0)\n"
                             "dds = b'DDS ' + head + struct.pack('<5I', 98, 3, 0, 1, 0) + b\n"
                             "image = Image.open(io.BytesIO(dds))\n"
                             "open(sys.argv[2], 'wb').write(image.convert('RGBA').tobytes())\n";
    const std::string command =
        std::string(python) + " " + script.string() + " " + in.string() + " " + out.string() + " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::optional<std::vector<std::uint8_t>> pixels;
    // Pixels are set only on exit status 0. Error output is discarded, so an empty result is the
    // only sign of failure the caller gets. The inner scope closes the file before its folder is
    // removed.
    if (status == 0) {
        std::ifstream read(out, std::ios::binary);
        pixels.emplace(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(folder);
    return pixels;
}

TEST(BC7PillowOracleTest, randomBlocksOfEveryModeDecodeAsPillowDecodesThem) {
    // The path is checked first, so no shell is started when Python is absent. A machine without
    // Pillow skips the test; once this probe passes, a failed decode fails it.
    if (!std::filesystem::exists(python) ||
        std::system((std::string(python) + " -c 'import PIL' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "Pillow is not installed (scripts/setup installs it)";
    }
    // The fixed seed draws the same blocks in each run, so a reported block number can be found
    // again.
    std::mt19937 random(1427);
    std::vector<std::uint8_t> blocks;
    for (int mode = 0; mode < 8; ++mode) {
        for (int i = 0; i < blocksPerMode; ++i) {
            std::uint8_t block[16];
            // Random bytes fill the whole block before the first byte is adjusted. For mode 2 the
            // mask (2 << 2) - 1 = 7 clears bits 0 to 2, then bit 2 is set, and the higher bits
            // stay random.
            for (auto& byte : block) {
                byte = static_cast<std::uint8_t>(random());
            }
            // The mode is the lowest set bit of the first byte.
            block[0] = static_cast<std::uint8_t>((block[0] & ~((2U << mode) - 1U)) | (1U << mode));
            blocks.insert(blocks.end(), block, block + 16);
        }
    }
    const auto expected = decodeWithPillow(blocks, blocksAcross);
    ASSERT_TRUE(expected) << "Pillow did not decode the blocks";
    const int width = blocksAcross * 4;
    // Each 16-byte block becomes 16 pixels of four bytes. The comparison below indexes both
    // buffers alike, so their sizes must match first.
    ASSERT_EQ(expected->size(), blocks.size() / 16 * 64);
    std::vector<std::uint8_t> ours(expected->size());
    BC7Block::decodeBlocks(blocks, blocksAcross, static_cast<int>(blocks.size() / 16) / blocksAcross, ours.data(),
                           static_cast<std::size_t>(width) * 4, PixelOrder::rgba, false);
    int mismatchedBlocks = 0;
    for (std::size_t block = 0; block < blocks.size() / 16; ++block) {
        // Converts a block number to its top left pixel: block 130 is column 2 of row 1, so bx is
        // 8 and by is 4.
        const std::size_t bx = block % blocksAcross * 4;
        const std::size_t by = block / blocksAcross * 4;
        bool same = true;
        for (std::size_t y = by; y < by + 4 && same; ++y) {
            // Blocks are not contiguous in the decoded picture, so each of the four rows is
            // compared on its own, 16 bytes at a time. For block 130 the first row starts at (4 *
            // 512 + 8) * 4 = 8224.
            const std::size_t at = (y * static_cast<std::size_t>(width) + bx) * 4;
            same = std::equal(ours.begin() + static_cast<std::ptrdiff_t>(at), ours.begin() + static_cast<std::ptrdiff_t>(at + 16),
                              expected->begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Only the first five differing blocks are described, but the count goes on, so the final
        // check reports the full number.
        if (!same && ++mismatchedBlocks <= 5) {
            ADD_FAILURE() << "block " << block << " (mode " << BC7Block::mode(&blocks[block * 16])
                          << ") differs from Pillow's";
        }
    }
    EXPECT_EQ(mismatchedBlocks, 0);
}

} // namespace
} // namespace ov::blockvideo::bc7_pillow_oracle_test
