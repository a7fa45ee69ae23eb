/*
 * Checks the list of transfers as a person sees it, built by folding batches of samples into rows
 * at given instants. Each fold updates rows by key, feeds their speed measurement and drops rows
 * that no longer have samples unless they failed or wait for the display. Its return value says
 * whether the list should open by itself. Closing, clearing and ending the wait change the rows
 * between folds, and the closed state lasts until the list is empty.
 */
#include "computer/core/files/FileTransferRows.h"

#include <gtest/gtest.h>

namespace ov::file_transfer_rows_test {
namespace {

MonotonicInstant rowsAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

// Dereferenced without a check while static objects are initialised, so the text must remain a
// well-formed UUID.
const InstallationID rowsDisplay = *InstallationID::fromString("BBBBBBBB-2222-3333-4444-555555555555");
const InstallationID otherRowsDisplay = *InstallationID::fromString("CCCCCCCC-2222-3333-4444-555555555555");

FileTransferKey rowKey(std::uint64_t file, const InstallationID& display = rowsDisplay) {
    return {display, FileTransferPlace::item(FileItemIdentifier::item(2, file))};
}

FileTransferSample rowSample(std::uint64_t file, FileTransferDirection direction, std::uint64_t done,
                             FileTransferPhase phase, const InstallationID& display = rowsDisplay) {
    // The file number doubles as the sample's id, which is what rows of equal state are ordered
    // by. The priority flag is false here; a test below relies on that to show samples overriding
    // a local change.
    return {static_cast<std::int64_t>(file), rowKey(file, display), direction, "file", false, done, 10'000'000, phase,
            true, false, true};
}

const auto rowsUpload = FileTransferDirection::upload;
const auto rowsDownload = FileTransferDirection::download;

TEST(FileTransferRateTest, SpeedOverTheLastThreeSeconds) {
    FileTransferRate rate;
    // Before the first point there is nothing to measure from, so the age is zero.
    EXPECT_EQ(rate.age(rowsAt(5)), TimeSpan::zero);
    rate.add(0, rowsAt(0));
    EXPECT_EQ(rate.speed(rowsAt(0.5)), std::nullopt); // the first second
    rate.add(2'000'000, rowsAt(2));
    // Speed is the bytes between the oldest kept point and the newest, divided by the time between
    // them: 2,000,000 over 2 s.
    EXPECT_EQ(rate.speed(rowsAt(2)), 1'000'000U);
    EXPECT_EQ(rate.age(rowsAt(1)), TimeSpan::seconds(1));
    rate.add(3'000'000, rowsAt(5)); // the point at 0 s is 5 s old, the one at 2 s exactly 3 s: it stays
    EXPECT_EQ(rate.points().size(), 2U);
    // From 2 s to 5 s the count rose by 1,000,000, so 1,000,000 / 3 gives 333,333.
    EXPECT_EQ(rate.speed(rowsAt(5)), 333'333U);
    rate.add(4'000'000, rowsAt(5.5)); // 3.5 s: leaves
    EXPECT_EQ(rate.points().size(), 2U);
    // The points at 5 s and 5.5 s are now 4 s and 3.5 s old, so both leave and one point alone
    // gives no speed.
    rate.add(5'000'000, rowsAt(9));
    EXPECT_EQ(rate.points().size(), 1U);
    EXPECT_EQ(rate.speed(rowsAt(9)), std::nullopt); // one point
    // An instant before the points gives no speed rather than a negative or wrapped one.
    EXPECT_EQ(rate.speed(rowsAt(-1)), std::nullopt);
}

TEST(FileTransferRowsTest, StatesOfSamples) {
    using F = FileTransferFailure;
    using S = FileTransferRow::State;
    const auto ended = [](FileTransferOutcome outcome) { return FileTransferPhase::ended(outcome); };
    const struct {
        FileTransferDirection direction;
        FileTransferPhase phase;
        // No state means that no row is shown, which is how done and cancelled transfers vanish. A
        // disconnected upload waits for its display to return, whereas a disconnected download is
        // shown as failed.
        std::optional<S> state;
    } rows[]{
        {rowsUpload, FileTransferPhase::moving(), S::moving()},
        {rowsUpload, FileTransferPhase::queued(), S::queued()},
        {rowsUpload, FileTransferPhase::paused(), S::paused()},
        {rowsUpload, FileTransferPhase::waitingForDisplay(), S::waitingForDisplay()},
        {rowsUpload, ended(FileTransferOutcome::done()), std::nullopt},
        {rowsDownload, ended(FileTransferOutcome::cancelled()), std::nullopt},
        {rowsUpload, ended(FileTransferOutcome::failed(F::disconnected)), S::waitingForDisplay()},
        {rowsDownload, ended(FileTransferOutcome::failed(F::disconnected)), S::failed(F::disconnected)},
        {rowsUpload, ended(FileTransferOutcome::failed(F::tooLarge)), S::failed(F::tooLarge)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FileTransferRows::state(rowSample(1, row.direction, 0, row.phase)), row.state);
    }
}

TEST(FileTransferRowsTest, FailedRowsOutliveTheirTransfers) {
    FileTransferRows rows;
    rows.fold({rowSample(1, rowsUpload, 10, FileTransferPhase::moving()),
               rowSample(2, rowsDownload, 10, FileTransferPhase::moving()),
               rowSample(3, rowsDownload, 10, FileTransferPhase::moving())},
              {}, rowsAt(0));
    rows.fold({rowSample(1, rowsUpload, 10, FileTransferPhase::ended(FileTransferOutcome::failed(FileTransferFailure::disconnected))),
               rowSample(2, rowsDownload, 10, FileTransferPhase::ended(FileTransferOutcome::failed(FileTransferFailure::disconnected)))},
              {}, rowsAt(1));
    EXPECT_EQ(rows.row(rowKey(3)), std::nullopt); // stopped sending samples without having ended
    // An empty batch would normally remove everything. Both rows stay because their last samples
    // ended in a disconnection, one now waiting and one failed.
    rows.fold({}, {}, rowsAt(2));
    ASSERT_EQ(rows.rows().size(), 2U);
    EXPECT_EQ(rows.row(rowKey(1))->state, FileTransferRow::State::waitingForDisplay());
    EXPECT_EQ(rows.row(rowKey(2))->state, FileTransferRow::State::failed(FileTransferFailure::disconnected));

    rows.closedByPerson(); // removes the failed row only
    EXPECT_EQ(rows.row(rowKey(2)), std::nullopt);
    EXPECT_TRUE(rows.row(rowKey(1)));
    EXPECT_TRUE(rows.isClosedByPerson());
    // The waiting row belongs to the other display, so nothing matches and the result is empty.
    // The returned set names the displays whose waiting rows were ended.
    EXPECT_EQ(rows.endWaiting([](const InstallationID& display) { return display == otherRowsDisplay; }),
              std::unordered_set<InstallationID>{});
    EXPECT_EQ(rows.endWaiting([](const InstallationID&) { return true; }),
              std::unordered_set<InstallationID>{rowsDisplay});
    EXPECT_TRUE(rows.rows().empty());
    // Ending the last row empties the list, which also resets the closed state.
    EXPECT_FALSE(rows.isClosedByPerson());
}

TEST(FileTransferRowsTest, ClearRemovesOnlyEndedRows) {
    FileTransferRows rows;
    rows.fold({rowSample(1, rowsDownload, 10, FileTransferPhase::moving()),
               rowSample(2, rowsDownload, 10, FileTransferPhase::ended(FileTransferOutcome::failed(FileTransferFailure::denied)))},
              {}, rowsAt(0));
    // A moving row ignores the request, so clearing cannot hide a transfer that is still running.
    rows.clear(rowKey(1));
    rows.clear(rowKey(2));
    EXPECT_TRUE(rows.row(rowKey(1)));
    EXPECT_EQ(rows.row(rowKey(2)), std::nullopt);
}

TEST(FileTransferRowsTest, DisplayNamesComeFromTheDictionaryOrStay) {
    FileTransferRows rows;
    rows.fold({rowSample(1, rowsDownload, 10, FileTransferPhase::moving())}, {}, rowsAt(0));
    // Without a known name the row is still made, with an empty one.
    EXPECT_EQ(rows.row(rowKey(1))->displayName, "");
    rows.fold({rowSample(1, rowsDownload, 20, FileTransferPhase::moving())}, {{rowsDisplay, "Studio"}}, rowsAt(1));
    EXPECT_EQ(rows.row(rowKey(1))->displayName, "Studio");
    // The dictionary lacks this row's display, so the name learnt earlier is kept instead of being
    // blanked.
    rows.fold({rowSample(1, rowsDownload, 30, FileTransferPhase::moving())}, {{otherRowsDisplay, "Other"}}, rowsAt(2));
    EXPECT_EQ(rows.row(rowKey(1))->displayName, "Studio");
}

TEST(FileTransferRowsTest, SpeedRestartsWithTheTransferAndShowsOnlyWhileMoving) {
    FileTransferRows rows;
    rows.fold({rowSample(1, rowsDownload, 0, FileTransferPhase::moving())}, {}, rowsAt(0));
    rows.fold({rowSample(1, rowsDownload, 500, FileTransferPhase::moving())}, {}, rowsAt(1));
    EXPECT_EQ(rows.row(rowKey(1))->speed, 500U);
    EXPECT_TRUE(rows.row(rowKey(1))->isSlowedForPicture);
    // A done count lower than the last one means a restart. Old points are thrown away, otherwise
    // the difference would be negative, and this sample becomes the new first point.
    rows.fold({rowSample(1, rowsDownload, 0, FileTransferPhase::moving())}, {}, rowsAt(2)); // started over
    EXPECT_EQ(rows.row(rowKey(1))->speed, std::nullopt);
    // The sample is still added to the measurement while paused; only the shown speed and the
    // slowed mark are withheld.
    rows.fold({rowSample(1, rowsDownload, 1000, FileTransferPhase::paused())}, {}, rowsAt(4));
    EXPECT_EQ(rows.row(rowKey(1))->speed, std::nullopt);
    EXPECT_FALSE(rows.row(rowKey(1))->isSlowedForPicture);
    rows.fold({rowSample(1, rowsDownload, 2000, FileTransferPhase::moving())}, {}, rowsAt(5));
    // The restart point at 2 s is exactly 3 s old and still counts, so 2000 / 3 = 666.7 rounds up
    // to 667.
    EXPECT_EQ(rows.row(rowKey(1))->speed, 667U); // 2000 bytes over 3 s, rounded

    // This changes the row at once, before any sample confirms it; the next fold replaces it with
    // the reported value.
    rows.setPrioritized(true, rowKey(1));
    EXPECT_TRUE(rows.row(rowKey(1))->isPrioritized);
    rows.fold({rowSample(1, rowsDownload, 2000, FileTransferPhase::moving())}, {}, rowsAt(6));
    EXPECT_FALSE(rows.row(rowKey(1))->isPrioritized); // the samples' value wins
}

TEST(FileTransferRowsTest, AnUploadOpensTheListOnceAfterTwoSeconds) {
    FileTransferRows rows;
    EXPECT_FALSE(rows.fold({rowSample(1, rowsUpload, 0, FileTransferPhase::moving()),
                            rowSample(9, rowsDownload, 0, FileTransferPhase::moving())},
                           {}, rowsAt(10)));
    // The upload has been known for 1.9 s, just short of the two seconds needed.
    EXPECT_FALSE(rows.fold({rowSample(1, rowsUpload, 1, FileTransferPhase::moving()),
                            rowSample(9, rowsDownload, 1, FileTransferPhase::moving())},
                           {}, rowsAt(11.9)));
    EXPECT_TRUE(rows.fold({rowSample(1, rowsUpload, 2, FileTransferPhase::moving()),
                           rowSample(9, rowsDownload, 2, FileTransferPhase::moving())},
                          {}, rowsAt(12)));
    // The list has already been opened for this upload, so later folds must not ask again.
    EXPECT_FALSE(rows.fold({rowSample(1, rowsUpload, 3, FileTransferPhase::moving())}, {}, rowsAt(13)));

    // The upload is still moving, so its row survives the close and the closed state holds. A new
    // upload that then lasts three seconds does not reopen the list.
    rows.closedByPerson();
    rows.fold({rowSample(1, rowsUpload, 3, FileTransferPhase::moving()), rowSample(2, rowsUpload, 0, FileTransferPhase::moving())},
              {}, rowsAt(14));
    EXPECT_FALSE(rows.fold({rowSample(1, rowsUpload, 3, FileTransferPhase::moving()),
                            rowSample(2, rowsUpload, 0, FileTransferPhase::moving())},
                           {}, rowsAt(17)));
    rows.fold({}, {}, rowsAt(18)); // every row gone: the list may open again
    EXPECT_FALSE(rows.isClosedByPerson());
    rows.fold({rowSample(3, rowsUpload, 0, FileTransferPhase::queued())}, {}, rowsAt(20));
    // Two seconds after its first sample this upload opens the list although it is still queued,
    // so the age counts from being listed and not from moving.
    EXPECT_TRUE(rows.fold({rowSample(3, rowsUpload, 0, FileTransferPhase::queued())}, {}, rowsAt(22)));
}

TEST(FileTransferRowsTest, RowsOrderByStateThenCreation) {
    FileTransferRows rows;
    std::vector<FileTransferSample> samples;
    samples.push_back(rowSample(1, rowsDownload, 0, FileTransferPhase::queued()));
    for (std::uint64_t file = 2; file <= 5; ++file) {
        samples.push_back(rowSample(file, rowsDownload, 0, FileTransferPhase::moving()));
    }
    samples.push_back(rowSample(6, rowsDownload, 0, FileTransferPhase::paused()));
    // A transfer first seen when it has already failed still gets a row.
    samples.push_back(rowSample(7, rowsDownload, 0, FileTransferPhase::ended(FileTransferOutcome::failed(FileTransferFailure::other))));
    samples.push_back(rowSample(8, rowsDownload, 0, FileTransferPhase::waitingForDisplay()));
    // The samples arrive in order of id, with the queued one first, so a list that merely kept the
    // order of arrival would not pass.
    rows.fold(samples, {}, rowsAt(0));
    std::vector<FileTransferKey> order;
    for (const auto& row : rows.rows()) {
        order.push_back(row.id);
    }
    // States rank as moving, paused, queued, waiting for the display, failed. The four moving rows
    // share a state and keep ascending ids, 2 to 5.
    EXPECT_EQ(order, (std::vector<FileTransferKey>{rowKey(2), rowKey(3), rowKey(4), rowKey(5), rowKey(6), rowKey(1),
                                                   rowKey(8), rowKey(7)}));
}

} // namespace
} // namespace ov::file_transfer_rows_test
