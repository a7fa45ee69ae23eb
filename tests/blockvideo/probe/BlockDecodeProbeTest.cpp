/*
 * Checks the BC7 decode probe from its input files up to its verdict. The parsers get small files
 * built byte by byte, each breaking one rule of the format, and the data carried in the program is
 * compared with the module's resource files. The probe then runs in an environment that starts out
 * live and has its data, device or composer replaced, so each verdict is reached for a known
 * reason. Its arithmetic is tested last through static functions, which need no composer.
 */
#include "blockvideo/probe/BlockDecodeProbeRun.h"

#include "blockvideo/probe/ProbeData.h"
#include "blockvideo/support/BlockFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <future>
#include <stdexcept>

namespace ov::blockvideo::block_decode_probe_test {
namespace {

// Builds a header of 12 bytes: magic, little-endian version, the two block counts and two more
// bytes. Only the low byte of each count is written, so a count must stay below 256.
std::vector<std::uint8_t> vectorsFile(std::uint16_t version, std::uint16_t across, std::uint16_t down,
                                      std::size_t extra = 0) {
    std::vector<std::uint8_t> file{'B', 'C', '7', 'V', static_cast<std::uint8_t>(version),
                                   static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(across), 0,
                                   static_cast<std::uint8_t>(down), 0, 0xAB, 0xCD};
    // Each block takes 80 bytes, 16 coded and 64 for its 4 x 4 decoded pixels of four bytes. One
    // block gives 12 + 80 = 92 bytes.
    file.resize(file.size() + 80U * across * down + extra, 0x11);
    return file;
}

// Also a header of 12 bytes, then 4096 bytes for each tile, which is 256 BC7 blocks of 16 bytes.
// The tile count is written as one byte and must stay below 256.
std::vector<std::uint8_t> corpusFile(std::uint32_t tiles, std::size_t extra = 0) {
    std::vector<std::uint8_t> file{'B', 'C', '7', 'C', 1, 0, 7, 7, static_cast<std::uint8_t>(tiles), 0, 0, 0};
    file.resize(file.size() + 4096U * tiles + extra, 0x22);
    return file;
}

TEST(ProbeDataTest, readsOnlyFilesThatKeepEveryRuleOfTheirFormat) {
    EXPECT_TRUE(ProbeVectors::read(vectorsFile(1, 1, 1)));
    EXPECT_EQ(vectorsFile(1, 1, 1).size(), 92U);
    EXPECT_FALSE(ProbeVectors::read(vectorsFile(1, 0, 1)));
    // Version 256 is stored as the bytes 0, 1. A reader that swapped the byte order would see
    // version 1 and accept it.
    EXPECT_FALSE(ProbeVectors::read(vectorsFile(256, 1, 1)));
    EXPECT_FALSE(ProbeVectors::read(vectorsFile(2, 1, 1)));
    // The length must match the counts exactly: one byte too many is refused here, one too few
    // just below.
    EXPECT_FALSE(ProbeVectors::read(vectorsFile(1, 2, 3, 1)));
    auto shorter = vectorsFile(1, 2, 3);
    shorter.pop_back();
    EXPECT_FALSE(ProbeVectors::read(shorter));
    auto wrongMagic = vectorsFile(1, 1, 1);
    wrongMagic[3] = 'C';
    EXPECT_FALSE(ProbeVectors::read(wrongMagic));
    // One byte less than the header, so the length has to be checked before any field is read.
    EXPECT_FALSE(ProbeVectors::read(std::vector<std::uint8_t>(11, 0)));
    const auto vectors = ProbeVectors::read(vectorsFile(1, 2, 3));
    ASSERT_TRUE(vectors);
    // 2 x 3 blocks are 6: 6 x 16 = 96 coded bytes and 6 x 64 = 384 decoded ones.
    EXPECT_EQ(vectors->blocks.size(), 96U);
    EXPECT_EQ(vectors->expected.size(), 384U);

    EXPECT_TRUE(BlockCorpus::read(corpusFile(1)));
    EXPECT_EQ(corpusFile(1).size(), 4108U);
    EXPECT_FALSE(BlockCorpus::read(corpusFile(0)));
    EXPECT_FALSE(BlockCorpus::read(corpusFile(2, 1)));

    EXPECT_TRUE(ProbeData::read(vectorsFile(1, 1, 1), corpusFile(1)));
    // The pair is refused as soon as either half is, whichever of the two it is.
    EXPECT_FALSE(ProbeData::read(vectorsFile(1, 1, 1), corpusFile(0)));
    EXPECT_FALSE(ProbeData::read(vectorsFile(1, 0, 1), corpusFile(1)));
}

// A file that can't be opened yields an empty vector instead of an error; the parsers then refuse
// it, and the caller's assertion reports it.
std::vector<std::uint8_t> resourceFile(const std::string& name) {
    std::ifstream in(std::string(OV_BLOCKVIDEO_RESOURCES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProbeDataTest, theProgramCarriesItsOwnFilesByteForByte) {
    // Loading names no file: the data is the program's own, so a copy of it anywhere probes alike.
    const auto carried = ProbeData::load();
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->vectors.blocksAcross, 32);
    EXPECT_EQ(carried->vectors.blocksDown, 8);
    EXPECT_GE(carried->corpus.tileCount(), 1);
    const auto files = ProbeData::read(resourceFile("bc7-probe-vectors.bin"), resourceFile("bc7-block-corpus.bin"));
    ASSERT_TRUE(files) << "the module's resource files are missing or refused";
    EXPECT_TRUE(carried->vectors == files->vectors);
    EXPECT_TRUE(carried->corpus == files->corpus);
}

/// Holds every compose thread that paints until released, once. Shared with the compose threads,
/// which may still run after the test has ended.
struct ProbeHeldPaint {
    // One set promise lets go all threads waiting here, and a thread that arrives later passes
    // straight through.
    void wait() const { released.wait(); }
    void release() {
        // Setting a promise twice throws, so the exchange lets just the first caller through.
        if (!done.exchange(true)) {
            promise.set_value();
        }
    }
    std::promise<void> promise;
    // Initialised from the promise, so it must stay declared after it.
    std::shared_future<void> released = promise.get_future().share();
    std::atomic<bool> done{false};
};

// Replaces nothing but the data, so class of device, composer and time limit stay the live ones.
// An empty optional stands for a program without data.
ProcessorBlockDecodeProbe::Environment probeEnvironment(std::optional<ProbeData> data) {
    auto environment = ProcessorBlockDecodeProbe::Environment::live();
    environment.data = [data] { return data; };
    return environment;
}

TEST(BlockDecodeProbeTest, passesWithTheProgramsOwnDataAndStatesFiguresFromTheMedian) {
    const ProcessorBlockDecodeProbe probe(probeEnvironment(ProbeData::load()));
    const auto measurement = probe.measure();
    ASSERT_EQ(measurement.answer.kind, BC7ProbeAnswer::Kind::passed);
    EXPECT_EQ(measurement.mismatches, 0);
    // 32 x 8 blocks of 4 x 4 pixels make a picture of 128 x 32, or 4096 pixels.
    EXPECT_EQ(measurement.comparedPixels, 32 * 4 * 8 * 4);
    EXPECT_EQ(measurement.receiveTimes.size(), 5U);
    // BC7 takes 16 bytes for 16 pixels, so this is the size of a 2560 x 1440 raster.
    EXPECT_EQ(measurement.blockBytes, 3'686'400);
    const auto& figures = *measurement.answer.figures;
    EXPECT_EQ(figures.gpu, GpuClass::apple);
    EXPECT_GT(figures.ceiling.bitsPerSecond(), 0);
    EXPECT_GT(figures.largestRaster.width, 0);
}

TEST(BlockDecodeProbeTest, failsWhenOnePixelDiffersButNotForAlphaAlone) {
    auto data = ProbeData::load();
    ASSERT_TRUE(data);
    auto alphaOnly = *data;
    // Byte 3 is the alpha of the first pixel. Inverting it is the largest change alpha alone can
    // have, and it must not count.
    alphaOnly.vectors.expected[3] ^= 0xFF;
    auto environment = probeEnvironment(alphaOnly);
    environment.makeComposer = [] { return std::static_pointer_cast<TileAssembler>(TileComposer::make()); };
    EXPECT_EQ(ProcessorBlockDecodeProbe(environment).measure().mismatches, 0);

    auto flipped = *data;
    // 1000 = 250 x 4, so this is the first colour byte of pixel 250. The change is a single step,
    // which shows that the comparison has no tolerance.
    flipped.vectors.expected[1000] ^= 0x01;
    const auto measurement = ProcessorBlockDecodeProbe(probeEnvironment(flipped)).measure();
    EXPECT_EQ(measurement.answer.kind, BC7ProbeAnswer::Kind::failed);
    EXPECT_EQ(measurement.mismatches, 1);
    // The comparison comes before the timing: a wrong picture ends the measurement with no time
    // taken.
    EXPECT_TRUE(measurement.receiveTimes.empty());
}

TEST(BlockDecodeProbeTest, answersFailedWithoutDataOrDeviceAndTransientWhenTheComposerIsSilent) {
    EXPECT_EQ(ProcessorBlockDecodeProbe(probeEnvironment(std::nullopt)).measure().answer.kind,
              BC7ProbeAnswer::Kind::failed);
    auto noDevice = probeEnvironment(ProbeData::load());
    noDevice.gpuClass = [] { return std::optional<GpuClass>(); };
    // Throwing here proves the order: the probe must ask for the device class first and stop
    // there.
    noDevice.data = [] () -> std::optional<ProbeData> { throw std::logic_error("the data is not read without a device"); };
    EXPECT_EQ(ProcessorBlockDecodeProbe(noDevice).measure().answer.kind, BC7ProbeAnswer::Kind::failed);

    // A composer prepared for the check that never gets its update answers nothing in time.
    auto silent = probeEnvironment(ProbeData::load());
    // Short enough to run out while the paint is still held, which makes the answer transient, not
    // failed: silence says nothing about the decoder's pixels.
    silent.composeLimit = TimeSpan::milliseconds(1);
    auto held = std::make_shared<ProbeHeldPaint>();
    silent.makeComposer = [held] {
        TileComposer::Options options;
        options.paint = [held] {
            held->wait();
            return TilePaint{};
        };
        return std::static_pointer_cast<TileAssembler>(TileComposer::make(options));
    };
    EXPECT_EQ(ProcessorBlockDecodeProbe(silent).measure().answer.kind, BC7ProbeAnswer::Kind::transient);
    // Comes after the measurement, since an earlier release could let the composer answer. Without
    // it a thread waiting in the paint would stay blocked.
    held->release();
}

TEST(BlockDecodeProbeTest, derivesTheCeilingAndTheLargestRasterFromTheMedianComposeTime) {
    struct Row {
        TimeSpan median;
        std::int64_t ceiling;
        PixelSize raster;
    };
    // 3,686,400 bytes are 29,491,200 bits; in 100 ms that is 294,912,000 bits per second. A
    // quarter of the time allows four times the pixels, so each side doubles. A median of zero
    // must not divide by zero: the ceiling expected is that of one microsecond, and the raster
    // stops at 16384 x 9216.
    const std::vector<Row> rows{
        {TimeSpan::milliseconds(100), 294'912'000, {2560, 1440}},
        {TimeSpan::milliseconds(25), 1'179'648'000, {5120, 2880}},
        {TimeSpan::zero, 29'491'200'000'000, {16384, 9216}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.median.nanoseconds());
        EXPECT_EQ(ProcessorBlockDecodeProbe::ceiling(3'686'400, row.median).bitsPerSecond(), row.ceiling);
        EXPECT_EQ(ProcessorBlockDecodeProbe::largestRaster(row.median), row.raster);
    }
    const std::vector<std::uint8_t> a{1, 2, 3, 4, 5, 6, 7, 8};
    // Two pixels of four bytes: a change in the fourth byte is ignored, one in the third counts
    // its pixel once.
    EXPECT_EQ(ProcessorBlockDecodeProbe::mismatches(a, std::vector<std::uint8_t>{1, 2, 3, 0, 5, 6, 7, 8}), 0);
    EXPECT_EQ(ProcessorBlockDecodeProbe::mismatches(a, std::vector<std::uint8_t>{1, 2, 9, 4, 5, 6, 7, 8}), 1);
    // With unequal lengths the whole picture counts as wrong: 2 pixels, although the first one
    // matches.
    EXPECT_EQ(ProcessorBlockDecodeProbe::mismatches(a, std::vector<std::uint8_t>{1, 2, 3, 4}), 2);
}

} // namespace
} // namespace ov::blockvideo::block_decode_probe_test
