/*
 * Saves, reads, replaces and removes peer records, the last computer and the file approvals, and
 * compares what comes back with what went in. Each test has its own harness and waits for a store
 * call through awaitResult() before it makes the next, so the steps take effect in order. The
 * helpers at the top build identifiers and a filled record, and the tests of the record type use
 * them too.
 */
#pragma once

// The promises of every `PeerRecordStore` and `FilesApprovalStore`, as typed test suites. A harness
// owns empty stores:
//
//   struct Harness {
//       PeerRecordStore& peers();
//       FilesApprovalStore& approvals();
//   };

#include "ports/store/FilesApprovalStore.h"
#include "ports/store/PeerRecordStore.h"
#include "ports/support/Await.h"

#include <gtest/gtest.h>

namespace ov::testing {

// The text must parse as an identifier, because the optional is dereferenced without a check.
inline InstallationID peerID(std::string_view text) { return *InstallationID::fromString(text); }

/// A record with every optional field present.
inline PeerRecord fullPeerRecord(InstallationID peer) {
    LinkMeasurement measurement;
    measurement.link = LinkKind::thunderbolt;
    measurement.burstRate = BitRate(9'000'000'000);
    measurement.stallCount = 2;
    // The half second makes a store that rounds dates to whole seconds fail the comparison.
    measurement.measuredAt = WallClockDate(735'000'000.5);
    ArrangementRecord arrangement;
    // Lies to the left of the origin, from x = -1440 to 0, so a store that loses the sign is
    // noticed.
    arrangement.frame = DesktopRect{DesktopPoint{-1440, 0}, PointSize{1440, 900}};
    auto record = PeerRecord::make(peer, arrangement, DisplayIdentityShift{3}, {measurement}, true, "Studio",
                                   ComputerModelFamily::macStudio, AppVersion::parse("2.1", "345"));
    // make() leaves the two reconnection fields absent, so they are set here. False is the telling
    // value: a store that mixes up false and absent would not return an equal record.
    record.reconnectsAfterStop = false;
    record.reconnectsAfterUpdateUntil = WallClockDate(735'000'600.0);
    return record;
}

template <class Harness>
class PeerRecordStoreContract : public ::testing::Test {
protected:
    Harness harness;
    PeerRecordStore& peers() { return harness.peers(); }
    FilesApprovalStore& approvals() { return harness.approvals(); }
};

TYPED_TEST_SUITE_P(PeerRecordStoreContract);

TYPED_TEST_P(PeerRecordStoreContract, RecordsAreSavedWholeAndReadBackWithTheirAbsentFields) {
    const auto peer = peerID("A0000000-0000-4000-8000-000000000001");
    // Asking for a record that was never saved gives nothing and is not an error.
    EXPECT_EQ(awaitResult(this->peers().record(peer)), std::nullopt);

    const auto full = fullPeerRecord(peer);
    awaitResult(this->peers().save(full));
    EXPECT_EQ(awaitResult(this->peers().record(peer)), full);

    // Saving replaces the whole record: the fields the new one lacks are gone.
    const auto bare = PeerRecord::make(peer, std::nullopt, DisplayIdentityShift{}, {}, false, std::nullopt,
                                       std::nullopt, std::nullopt);
    awaitResult(this->peers().save(bare));
    const auto read = awaitResult(this->peers().record(peer));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bare);
    EXPECT_EQ(read->reconnectsAfterStop, std::nullopt) << "an absent choice stays absent, not false";

    awaitResult(this->peers().removeRecord(peer));
    awaitResult(this->peers().removeRecord(peer));  // a missing record: nothing happens
    EXPECT_EQ(awaitResult(this->peers().record(peer)), std::nullopt);
}

TYPED_TEST_P(PeerRecordStoreContract, AllRecordsAreOrderedByTheIdentifierText) {
    const auto letter = peerID("B0000000-0000-4000-8000-000000000001");
    const auto digit = peerID("90000000-0000-4000-8000-000000000001");
    const auto later = peerID("F0000000-0000-4000-8000-000000000001");
    // Saved as F, B, 9, so insertion order cannot pass for the expected 9, B, F. Compared as text,
    // digits come before letters.
    for (const auto& id : {later, letter, digit}) {
        awaitResult(this->peers().save(fullPeerRecord(id)));
    }
    std::vector<InstallationID> order;
    for (const auto& record : awaitResult(this->peers().allRecords())) {
        order.push_back(record.peer);
    }
    EXPECT_EQ(order, (std::vector<InstallationID>{digit, letter, later}));
}

TYPED_TEST_P(PeerRecordStoreContract, TheLastComputerIsReplaced) {
    EXPECT_EQ(awaitResult(this->peers().lastComputer()), std::nullopt);
    const RememberedPeer first{peerID("C0000000-0000-4000-8000-000000000001"), "Office", ComputerModelFamily::iMac,
                               ComputerPlatform::mac};
    const RememberedPeer second{peerID("C0000000-0000-4000-8000-000000000002"), "Tower", ComputerModelFamily::other,
                                ComputerPlatform::windows};
    awaitResult(this->peers().rememberLastComputer(first));
    EXPECT_EQ(awaitResult(this->peers().lastComputer()), first);
    // The second computer differs from the first in each field, so a store that replaces only some
    // of them returns a mixture and fails.
    awaitResult(this->peers().rememberLastComputer(second));
    EXPECT_EQ(awaitResult(this->peers().lastComputer()), second);
}

TYPED_TEST_P(PeerRecordStoreContract, ApprovalsKeepTheGivenListAsItIs) {
    EXPECT_TRUE(awaitResult(this->approvals().approvals()).empty());
    const auto key = [](std::uint8_t fill) { return *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, fill)); };
    // The keys run 9, 1, 9, neither sorted nor unique, so a store that sorts the list or drops
    // repeats fails.
    const std::vector<FilesApproval> list{{key(9), "Zed"}, {key(1), "Ann"}, {key(9), "Zed"}};
    awaitResult(this->approvals().setApprovals(list));
    EXPECT_EQ(awaitResult(this->approvals().approvals()), list) << "stored order, duplicates kept";
    // An empty list replaces the old one like any other list, which is how approvals are cleared.
    awaitResult(this->approvals().setApprovals({}));
    EXPECT_TRUE(awaitResult(this->approvals().approvals()).empty());
}

REGISTER_TYPED_TEST_SUITE_P(PeerRecordStoreContract, RecordsAreSavedWholeAndReadBackWithTheirAbsentFields,
                            AllRecordsAreOrderedByTheIdentifierText, TheLastComputerIsReplaced,
                            ApprovalsKeepTheGivenListAsItIs);

} // namespace ov::testing
