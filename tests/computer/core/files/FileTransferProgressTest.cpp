/*
 * Checks the record kept for a single transfer and the small values it is built from: bytes moved,
 * reporting times, priority, phase and outcome. The progress object gathers bytes and a stop
 * request, and turns itself into a sample that carries its state at that moment together with the
 * phase it is given. Priority starts from a default derived from the link and panel, and follows
 * that default until a choice is made. Times are passed in, so the reporting interval can be
 * tested at its edges.
 */
#include "computer/core/files/FileTransferProgress.h"

#include <gtest/gtest.h>

namespace ov::file_transfer_progress_test {
namespace {

MonotonicInstant progressAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

FileTransferKey progressKey() {
    // The parsed identifier is dereferenced without a check, so the text has to stay a well-formed
    // UUID.
    return {*InstallationID::fromString("11111111-2222-3333-4444-555555555555"),
            FileTransferPlace::item(FileItemIdentifier::item(1, 42))};
}

FileTransferProgress progressOf(FileTransferDirection direction, std::uint64_t total, bool cancellable = true) {
    // Each transfer starts at 100 s, the instant from which the first report is timed.
    return FileTransferProgress(direction, progressKey(), "Report.pdf", total, cancellable, std::nullopt,
                                FileTransferPriority::byDefault(false), progressAt(100));
}

TEST(FileTransferProgressTest, DownloadsStartWithASlotUploadsWait) {
    const auto download = progressOf(FileTransferDirection::download, 10);
    // A download holds a slot from the start, while an upload has to be given one before its phase
    // can become moving.
    EXPECT_TRUE(download.hasSlot);
    EXPECT_EQ(download.done(), 0U);
    EXPECT_EQ(download.sendingSince, std::nullopt);
    EXPECT_EQ(download.startedAt(), progressAt(100));
    EXPECT_FALSE(progressOf(FileTransferDirection::upload, 10).hasSlot);
}

TEST(FileTransferProgressTest, PercentIsTruncatedAndCapped) {
    const struct {
        std::uint64_t total;
        std::int64_t moved;
        // An empty transfer counts as complete, which also avoids dividing by zero. 999 of 1000
        // shows 99, so 100 is not shown before the last byte; moving more than the total stays at
        // 100.
        int percent;
    } rows[]{{0, 0, 100}, {0, 5, 100}, {1000, 250, 25}, {1000, 999, 99}, {1000, 1500, 100}, {1000, -5, 0}};
    for (const auto& row : rows) {
        auto progress = progressOf(FileTransferDirection::download, row.total);
        progress.moved(row.moved);
        EXPECT_EQ(progress.percent(), row.percent) << row.moved << "/" << row.total;
    }
    auto progress = progressOf(FileTransferDirection::download, 1000);
    progress.moved(600);
    // A negative amount is ignored, so the count cannot run backwards; going back to zero takes a
    // restart.
    progress.moved(-5);
    EXPECT_EQ(progress.done(), 600U);
    progress.moved(std::numeric_limits<std::int64_t>::max());
    // Two maximal signed amounts on top of 600 already pass the unsigned maximum, and the third
    // shows that the count stays there instead of wrapping to a small number.
    progress.moved(std::numeric_limits<std::int64_t>::max());
    progress.moved(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(progress.done(), std::numeric_limits<std::uint64_t>::max()); // saturates
    progress.restart();
    EXPECT_EQ(progress.done(), 0U);
}

TEST(FileTransferProgressTest, StopsOnlyWhenCancellable) {
    auto cancellable = progressOf(FileTransferDirection::upload, 10, true);
    cancellable.stop();
    EXPECT_TRUE(cancellable.isStopped());
    auto fixed = progressOf(FileTransferDirection::upload, 10, false);
    // Stopping a transfer that is not cancellable has no effect, so callers may ask without
    // testing first.
    fixed.stop();
    EXPECT_FALSE(fixed.isStopped());
}

TEST(FileTransferProgressTest, ReportsAtMostEveryTenSeconds) {
    auto progress = progressOf(FileTransferDirection::download, 10);
    EXPECT_FALSE(progress.isDue(progressAt(109.999)));
    EXPECT_FALSE(progress.isDue(progressAt(50))); // before the last report
    // A positive answer also records the report, so asking changes state: after 110 s the next one
    // is due at 120 s. Asking twice at the same instant would not give true twice.
    EXPECT_TRUE(progress.isDue(progressAt(110)));
    EXPECT_FALSE(progress.isDue(progressAt(119.9)));
    EXPECT_TRUE(progress.isDue(progressAt(120)));
}

TEST(FileTransferProgressTest, SampleTakesTheTransferOver) {
    auto progress = progressOf(FileTransferDirection::upload, 10);
    // Both changes must show up in the sample: the chosen priority as the second of its last three
    // flags, and the four bytes as its done count.
    progress.priority.choose(true);
    progress.moved(4);
    const auto sample = progress.sample(7, FileTransferPhase::paused());
    EXPECT_EQ(sample, (FileTransferSample{7, progressKey(), FileTransferDirection::upload, "Report.pdf", false, 4, 10,
                                          FileTransferPhase::paused(), true, true, false}));
    EXPECT_EQ(sample.display(), progressKey().display);
}

TEST(FileTransferPriorityTest, AChosenPriorityNoLongerFollows) {
    auto priority = FileTransferPriority::byDefault(true);
    // Until a choice is made the priority tracks the default it is handed.
    priority.follow(false);
    EXPECT_FALSE(priority.isPrioritized);
    // Choosing the value it already has still fixes it, so the later change of default is ignored.
    priority.choose(false);
    priority.follow(true);
    EXPECT_FALSE(priority.isPrioritized);
    EXPECT_TRUE(priority.isChosen);
}

TEST(FileTransferPriorityTest, StartsPrioritizedOnALinkThatCarriesTheRawPicture) {
    const DisplayPanel panel(PixelSize{1920, 1080}, PixelSize{1920, 1080}, PointSize{1920, 1080}, BackingScale{1.0},
                             true, RefreshRate{60});
    // 1920 × 1080 NV12 at 60 frames a second.
    const BitRate raw = BitRate::megabitsPerSecond(1920.0 * 1080.0 * 1.5 * 8.0 * 60.0 / 1e6);
    const auto measured = [](std::optional<BitRate> sustained, BitRate burst) {
        LinkMeasurement measurement;
        measurement.sustainedRate = sustained;
        measurement.burstRate = burst;
        return measurement;
    };
    // The sustained rate decides when there is one: 300 sustained loses despite a burst of 9000.
    // The burst rate stands in only when no sustained rate was measured. Meeting the raw rate
    // exactly is enough, 1 Mbit/s less is not, and a missing measurement or unusable panel gives
    // no priority.
    const struct {
        std::optional<LinkMeasurement> measurement;
        std::optional<DisplayPanel> panel;
        bool prioritized;
    } rows[]{
        {std::nullopt, panel, false},
        {measured(std::nullopt, raw), std::nullopt, false},
        {measured(std::nullopt, raw), DisplayPanel(), false}, // not usable
        {measured(std::nullopt, raw), panel, true},
        {measured(std::nullopt, BitRate::megabitsPerSecond(raw.megabitsPerSecond() - 1)), panel, false},
        {measured(BitRate::megabitsPerSecond(300), BitRate::megabitsPerSecond(9000)), panel, false},
        {measured(raw, BitRate::megabitsPerSecond(9000)), panel, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FileTransferPriority::startsPrioritized(row.measurement, row.panel), row.prioritized);
    }
}

TEST(FileTransferPhaseTest, LivePhases) {
    // The checks have a fixed order: connection, then slot, then permission. A disconnected
    // transfer therefore waits for the display even with a slot, and one without a slot is queued
    // even when content is allowed.
    const struct {
        bool connected, slot, allowed;
        FileTransferPhase phase;
    } rows[]{
        {false, true, true, FileTransferPhase::waitingForDisplay()},
        {false, false, false, FileTransferPhase::waitingForDisplay()},
        {true, false, true, FileTransferPhase::queued()},
        {true, true, true, FileTransferPhase::moving()},
        {true, true, false, FileTransferPhase::paused()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FileTransferPhase::live(row.connected, row.slot, row.allowed), row.phase);
    }
    EXPECT_EQ(FileTransferPhase::ended(FileTransferOutcome::failed(FileTransferFailure::noSpace)).outcome(),
              FileTransferOutcome::failed(FileTransferFailure::noSpace));
    // Failed outcomes compare by their reason too, so a change of reason counts as a different
    // outcome.
    EXPECT_NE(FileTransferOutcome::failed(FileTransferFailure::noSpace), FileTransferOutcome::failed(FileTransferFailure::denied));
    EXPECT_EQ(FileTransferOutcome::cancelled().failure(), std::nullopt);
}

} // namespace
} // namespace ov::file_transfer_progress_test
