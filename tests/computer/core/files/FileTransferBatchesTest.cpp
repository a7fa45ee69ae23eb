#include "computer/core/files/FileTransferBatches.h"

#include <gtest/gtest.h>

namespace ov::file_transfer_batches_test {
namespace {

MonotonicInstant batchAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

const InstallationID batchDisplay = *InstallationID::fromString("AAAAAAAA-2222-3333-4444-555555555555");
const FileItemIdentifier outerFolder = FileItemIdentifier::item(1, 10);
const FileItemIdentifier innerFolder = FileItemIdentifier::item(1, 11);

FileTransferKey folderKey(const FileItemIdentifier& folder) {
    return {batchDisplay, FileTransferPlace::child(folder, "Holiday")};
}
FileTransferKey memberKey(std::uint64_t file) {
    return {batchDisplay, FileTransferPlace::child(innerFolder, "photo" + std::to_string(file) + ".jpg")};
}

FileTransferSample memberSample(std::int64_t id, std::uint64_t done, FileTransferPhase phase, bool slowed = false) {
    return {id,   memberKey(static_cast<std::uint64_t>(id)), FileTransferDirection::upload, "photo.jpg", false, done,
            1000, phase,                                     true,                          false,       slowed};
}

class FileTransferBatchesTest : public ::testing::Test {
protected:
    FileTransferBatches batches;

    void openInner(std::int64_t id = 1, MonotonicInstant at = batchAt(0)) {
        batches.open(id, innerFolder, folderKey(innerFolder), "Holiday", FileTransferPriority::byDefault(false), at);
    }
    FileTransferPhase phaseOf(const std::vector<FileTransferSample>& samples) {
        EXPECT_EQ(samples.size(), 1U);
        return samples.empty() ? FileTransferPhase::queued() : samples.front().phase;
    }
};

TEST_F(FileTransferBatchesTest, FindsTheInnermostLiveBatch) {
    batches.open(1, outerFolder, folderKey(outerFolder), "Trips", FileTransferPriority::byDefault(false), batchAt(0));
    openInner(2);
    const std::vector<FileItemIdentifier> ancestors{innerFolder, outerFolder};
    EXPECT_EQ(batches.batch(ancestors, batchAt(5)), 2);
    EXPECT_EQ(batches.batch({outerFolder}, batchAt(5)), 1);
    EXPECT_EQ(batches.batch({FileItemIdentifier::item(1, 99)}, batchAt(5)), std::nullopt);
    EXPECT_EQ(batches.batch(ancestors, batchAt(10)), std::nullopt); // quiet for exactly 10 s
    batches.touch(2, batchAt(9));
    EXPECT_EQ(batches.batch(ancestors, batchAt(10)), 2);
    EXPECT_EQ(batches.batch(folderKey(innerFolder)), 2);
    EXPECT_EQ(batches.key(2), folderKey(innerFolder));
    EXPECT_EQ(batches.key(5), std::nullopt);
}

TEST_F(FileTransferBatchesTest, ACancelledBatchKeepsTakingItsItems) {
    openInner();
    batches.join(1, 10, memberKey(10));
    batches.cancel(1);
    EXPECT_TRUE(batches.isCancelled(1));
    EXPECT_EQ(phaseOf(batches.samples({{10, memberSample(10, 5, FileTransferPhase::moving())}}, batchAt(1))),
              FileTransferPhase::ended(FileTransferOutcome::cancelled()));
    EXPECT_EQ(batches.batch({innerFolder}, batchAt(2)), 1);
    EXPECT_EQ(batches.batch(folderKey(innerFolder)), std::nullopt); // its end was reported

    FileTransferBatches done;
    done.open(1, innerFolder, folderKey(innerFolder), "Holiday", FileTransferPriority::byDefault(false), batchAt(0));
    done.join(1, 10, memberKey(10));
    done.setTotal(1, 1000);
    done.ended(1, 10, memberKey(10), 1000, FileTransferOutcome::done(), batchAt(1));
    EXPECT_EQ(done.samples({}, batchAt(1)).front().phase, FileTransferPhase::ended(FileTransferOutcome::done()));
    EXPECT_EQ(done.batch({innerFolder}, batchAt(2)), std::nullopt);
}

TEST_F(FileTransferBatchesTest, MeasuresAtMostTwice) {
    openInner();
    EXPECT_EQ(batches.measure(1, 0), innerFolder);
    EXPECT_EQ(batches.measure(1, 500), std::nullopt); // no total yet
    batches.setTotal(1, 1000);
    EXPECT_EQ(batches.measure(1, 1000), std::nullopt); // not outgrown
    EXPECT_EQ(batches.measure(1, 1001), innerFolder);
    EXPECT_EQ(batches.measure(1, 5000), std::nullopt);
    EXPECT_EQ(batches.measure(9, 0), std::nullopt);
}

TEST_F(FileTransferBatchesTest, FolderPhaseFollowsTheLiveliestMember) {
    using P = FileTransferPhase;
    const struct {
        FileTransferPhase a, b, folder;
    } rows[]{
        {P::moving(), P::paused(), P::moving()},
        {P::queued(), P::paused(), P::paused()},
        {P::queued(), P::waitingForDisplay(), P::queued()},
        {P::waitingForDisplay(), P::waitingForDisplay(), P::waitingForDisplay()},
    };
    for (const auto& row : rows) {
        FileTransferBatches fresh;
        fresh.open(1, innerFolder, folderKey(innerFolder), "Holiday", FileTransferPriority::byDefault(true), batchAt(0));
        fresh.join(1, 10, memberKey(10));
        fresh.join(1, 11, memberKey(11));
        const auto samples =
            fresh.samples({{10, memberSample(10, 100, row.a, true)}, {11, memberSample(11, 200, row.b)}}, batchAt(1));
        ASSERT_EQ(samples.size(), 1U);
        EXPECT_EQ(samples[0], (FileTransferSample{1, folderKey(innerFolder), FileTransferDirection::upload, "Holiday",
                                                  true, 300, 300, row.folder, true, true, true}));
    }
}

TEST_F(FileTransferBatchesTest, ALostDisplayWaitsUntilReconnectedOrGivenUp) {
    openInner();
    batches.join(1, 10, memberKey(10));
    batches.ended(1, 10, memberKey(10), 300, FileTransferOutcome::failed(FileTransferFailure::disconnected), batchAt(1));
    EXPECT_EQ(phaseOf(batches.samples({}, batchAt(30))), FileTransferPhase::waitingForDisplay());
    batches.reconnected(batchAt(40));
    batches.join(1, 12, memberKey(10)); // resumed under a new number
    EXPECT_EQ(phaseOf(batches.samples({{12, memberSample(12, 0, FileTransferPhase::moving())}}, batchAt(41))),
              FileTransferPhase::moving());
    batches.ended(1, 12, memberKey(10), 0, FileTransferOutcome::failed(FileTransferFailure::disconnected), batchAt(42));
    batches.endWaiting();
    EXPECT_EQ(batches.count(), 0U);
}

TEST_F(FileTransferBatchesTest, EndsDoneAtOnceWhenCompleteOtherwiseAfterLingering) {
    openInner();
    batches.setTotal(1, 1000);
    batches.join(1, 10, memberKey(10));
    batches.ended(1, 10, memberKey(10), 1000, FileTransferOutcome::done(), batchAt(1));
    const auto complete = batches.samples({}, batchAt(2));
    EXPECT_EQ(complete.front().phase, FileTransferPhase::ended(FileTransferOutcome::done()));
    EXPECT_EQ(batches.count(), 1U); // lingers
    EXPECT_TRUE(batches.samples({}, batchAt(5)).empty());
    EXPECT_TRUE(batches.samples({}, batchAt(11)).empty());
    EXPECT_EQ(batches.count(), 0U);

    openInner(2);
    batches.join(2, 10, memberKey(10));
    batches.ended(2, 10, memberKey(10), 700, FileTransferOutcome::done(), batchAt(1));
    EXPECT_EQ(batches.samples({}, batchAt(10.9)).front().phase, FileTransferPhase::moving());
    EXPECT_EQ(batches.samples({}, batchAt(11)).front().phase, FileTransferPhase::ended(FileTransferOutcome::done()));
    EXPECT_EQ(batches.count(), 0U); // not live and reported in the same call
}

TEST_F(FileTransferBatchesTest, FailuresAndTotals) {
    openInner();
    batches.setTotal(1, 100);
    batches.join(1, 10, memberKey(10));
    batches.join(1, 11, memberKey(11));
    batches.ended(1, 10, memberKey(10), 50, FileTransferOutcome::failed(FileTransferFailure::noSpace), batchAt(1));
    batches.ended(1, 99, memberKey(99), 50, FileTransferOutcome::done(), batchAt(1)); // not a member
    const auto moving = batches.samples({{11, memberSample(11, 400, FileTransferPhase::moving())}}, batchAt(2));
    EXPECT_EQ(moving.front().done, 400U);
    EXPECT_EQ(moving.front().total, 400U); // done above the measured total
    batches.ended(1, 11, memberKey(11), 400, FileTransferOutcome::failed(FileTransferFailure::denied), batchAt(3));
    EXPECT_EQ(phaseOf(batches.samples({}, batchAt(4))),
              FileTransferPhase::ended(FileTransferOutcome::failed(FileTransferFailure::denied)));
}

TEST_F(FileTransferBatchesTest, WithoutMembersNoSampleAndPrioritiesFollow) {
    openInner();
    EXPECT_TRUE(batches.samples({}, batchAt(1)).empty());
    batches.follow(true);
    EXPECT_EQ(batches.priority(1), FileTransferPriority::byDefault(true));
    batches.prioritize(1, false);
    batches.follow(true);
    EXPECT_EQ(batches.priority(1), (FileTransferPriority{false, true}));
    EXPECT_TRUE(batches.samples({}, batchAt(10)).empty());
    EXPECT_EQ(batches.count(), 0U);
}

} // namespace
} // namespace ov::file_transfer_batches_test
