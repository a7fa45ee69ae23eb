/*
 * Checks how much of a link file transfers may use beside the picture, and how one beat's frame
 * counts reveal that transfers are disturbing it. A budget combines link kind, optional measured
 * rate and picture cost into a ceiling, with raw frames charged at the time of the query. The beat
 * figures are reduced from a frame tally and compared with an earlier calm beat to name a
 * pressure, or none. Most cases sit in tables whose rows probe limits, invalid counts and
 * overflow.
 */
#include "computer/core/files/FileTransferBudget.h"

#include <gtest/gtest.h>

namespace ov::file_transfer_budget_test {
namespace {

BitRate mbits(double value) { return BitRate::megabitsPerSecond(value); }

TEST(FileTransferBudgetTest, CeilingLeavesThePictureItsShareOfTheLink) {
    using Picture = FileTransferBudget::Picture;
    // The ceiling is 70% of the link rate less the picture, kept between 8 and 2000 Mbit/s: 1000 ×
    // 0.7 − 50 = 650, while 10,000 × 0.7 = 7000 is cut to 2000. Without a measurement the rows fit
    // 100 Mbit/s for wifi and 2000 for thunderbolt.
    const struct {
        LinkKind link;
        std::optional<BitRate> measured;
        Picture picture;
        // Raw frames are charged over a two-second beat: one frame of 2,000,000,000 bits costs
        // 1000 Mbit/s, so 1400 − 1000 = 400. A negative count is charged as zero, and a huge frame
        // size must end at the floor instead of wrapping round.
        std::int64_t rawFrames;
        BitRate expected;
    } rows[]{
        {LinkKind::ethernet, mbits(1000), Picture::compressed(mbits(50)), 0, mbits(650)},
        {LinkKind::wifi, std::nullopt, Picture::compressed(mbits(50)), 0, mbits(20)},
        {LinkKind::wifi, std::nullopt, Picture::compressed(mbits(500)), 0, mbits(8)},
        {LinkKind::thunderbolt, std::nullopt, Picture::compressed(mbits(200)), 0, mbits(1200)},
        {LinkKind::thunderbolt, std::nullopt, Picture::uncompressed(2'000'000'000), 1, mbits(400)},
        {LinkKind::thunderbolt, std::nullopt, Picture::uncompressed(2'000'000'000), 3, mbits(8)},
        {LinkKind::thunderbolt, mbits(10'000), Picture::uncompressed(2'000'000'000), 0, mbits(2000)},
        {LinkKind::thunderbolt, std::nullopt, Picture::uncompressed(2'000'000'000), -5, mbits(1400)},
        {LinkKind::thunderbolt, std::nullopt, Picture::uncompressed(std::numeric_limits<std::int64_t>::max()), 9,
         mbits(8)},
    };
    for (const auto& row : rows) {
        const FileTransferBudget budget{row.link, row.measured, row.picture};
        EXPECT_EQ(budget.ceiling(row.rawFrames), row.expected) << toToken(row.link) << " " << row.rawFrames;
        EXPECT_EQ(budget.isRaw(), row.picture.raw);
    }
}

TEST(FileTransferBudgetTest, PictureOfAProfile) {
    const PixelSize hd{1920, 1080};
    const auto nv12 = StreamProfile::make(QualityLevel::low, hd, {}, StreamEncoding::raw(PixelLayout::nv12VideoRange));
    const auto bgra = StreamProfile::make(QualityLevel::low, hd, {}, StreamEncoding::raw(PixelLayout::bgra));
    const auto empty = StreamProfile::make(QualityLevel::low, {0, 1080}, {}, StreamEncoding::raw(PixelLayout::bgra));
    CompressedEncoding encoding;
    encoding.averageBitRate = mbits(50);
    const auto compressed = StreamProfile::make(QualityLevel::low, hd, {}, StreamEncoding::compressed(encoding));
    // A raw picture is sized in bits per frame: 1920 × 1080 × 1.5 bytes × 8 for NV12, and 4 bytes
    // a pixel for BGRA. A zero width gives zero bits.
    EXPECT_EQ(FileTransferBudget::pictureOf(nv12), FileTransferBudget::Picture::uncompressed(24'883'200));
    EXPECT_EQ(FileTransferBudget::pictureOf(bgra), FileTransferBudget::Picture::uncompressed(66'355'200));
    EXPECT_EQ(FileTransferBudget::pictureOf(empty), FileTransferBudget::Picture::uncompressed(0));
    EXPECT_EQ(FileTransferBudget::pictureOf(compressed), FileTransferBudget::Picture::compressed(mbits(50)));
}

TEST(FileBeatFiguresTest, PressureAgainstACalmBeat) {
    using P = FileTransferPressure;
    // Figures are admitted, waited, lost and skipped frames. A lost frame counts without a
    // baseline; the other pressures need one. Waiting is compared as a share that must rise by
    // more than five points: 10% against 5% is calm, 11% is not. A baseline with nothing admitted
    // has a share of zero, and a beat with zero or negative admissions reports no waiting.
    const struct {
        FileBeatFigures figures;
        std::optional<FileBeatFigures> baseline;
        std::optional<P> expected;
    } rows[]{
        {{10, 0, 1, 0}, std::nullopt, P::framesLost},
        {{10, 9, 0, 9}, std::nullopt, std::nullopt},
        {{10, 0, 0, 3}, FileBeatFigures{10, 0, 0, 2}, P::linkBusySkips},
        {{100, 10, 0, 0}, FileBeatFigures{100, 5, 0, 0}, std::nullopt},
        {{100, 11, 0, 0}, FileBeatFigures{100, 5, 0, 0}, P::framesWaited},
        {{100, 6, 0, 0}, FileBeatFigures{0, 0, 0, 0}, P::framesWaited},
        {{100, 5, 0, 0}, FileBeatFigures{0, 0, 0, 0}, std::nullopt},
        {{0, 5, 0, 0}, FileBeatFigures{0, 0, 0, 0}, std::nullopt},
        {{-1, 5, 0, 0}, FileBeatFigures{100, 0, 0, 0}, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.figures.pressure(row.baseline), row.expected);
    }
    FrameTally tally;
    tally.admittedAtOnce = 5;
    tally.admittedAfterWaiting = 2;
    tally.admittedReplays = 1;
    tally.lostWaitingForLink = 3;
    tally.linkBusySkips = 4;
    // Admitted frames include those that waited and the replays, 5 + 2 + 1 = 8, so the waited
    // count is a subset of the first figure.
    EXPECT_EQ(FileBeatFigures::from(tally), (FileBeatFigures{8, 2, 3, 4}));
    EXPECT_EQ(toToken(P::linkBusySkips), "linkBusySkips");
    EXPECT_EQ(fromToken<P>("wireDelay"), P::wireDelay);
    EXPECT_EQ(fromToken<P>("other"), std::nullopt);
}

} // namespace
} // namespace ov::file_transfer_budget_test
