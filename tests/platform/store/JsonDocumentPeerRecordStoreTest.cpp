/*
 * Runs the common contract for peer records against the stores that use a JSON document, then
 * checks what is particular to that form: the layout on disk, the skipping of unreadable entries
 * and the cleaning of a stored name. Peer records and approvals are built on one suite, log and
 * folder and so share a document. Many tests plant content directly, past the stores' own writing,
 * and read it through stores opened earlier. How loudly a fault is logged depends on its kind:
 * debug for a peer record, error for approvals, nothing for the last computer.
 */
#include "platform/store/StoreTestSupport.h"

#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "platform/store/JsonDocumentPeerRecordStore.h"
#include "ports/store/PeerRecordStoreContract.h"
#include "wire/text/Base64.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::awaitResult;
using testing::PreferencesFixture;

// Owns the fixture and both stores, and hands the stores out by their port types. The fixture
// comes first because the stores are initialised from it.
struct PeerStoresHarness {
    PreferencesFixture fixture;
    JsonDocumentPeerRecordStore peerStore{fixture.suite, fixture.log, fixture.folder};
    JsonDocumentFilesApprovalStore approvalStore{fixture.suite, fixture.log, fixture.folder};
    PeerRecordStore& peers() { return peerStore; }
    FilesApprovalStore& approvals() { return approvalStore; }
};

} // namespace

namespace testing {
using JsonDocumentPeerStoreTypes = ::testing::Types<PeerStoresHarness>;
// Stands in ov::testing so that the names generated for the contract suite are found. In here a
// plain "testing" would mean this namespace, hence the leading colons on the library's Types
// above.
INSTANTIATE_TYPED_TEST_SUITE_P(JsonDocument, PeerRecordStoreContract, JsonDocumentPeerStoreTypes);
} // namespace testing

namespace {

class JsonDocumentPeerStoresTest : public ::testing::Test {
protected:
    PreferencesFixture fixture;
    JsonDocumentPeerRecordStore peers{fixture.suite, fixture.log, fixture.folder};
    JsonDocumentFilesApprovalStore approvals{fixture.suite, fixture.log, fixture.folder};

    // Keys of 31, 32 and 33 bytes all encode to 44 characters and differ in padding: two, one and
    // no "=". The length of the text therefore cannot tell a wrong key; it has to be decoded.
    static std::string keyText(std::size_t length, std::uint8_t fill) {
        return wire::Base64::encode(std::vector<std::uint8_t>(length, fill));
    }
};

// Plants four records of which one is acceptable. The others are a record naming a different peer
// than its key, a sound record under a lower-case key, and one with nothing but its peer field.
TEST_F(JsonDocumentPeerStoresTest, RecordsFiledUnderAnotherKeyAreLeftOutWithTheKeyRead) {
    const auto filed = *InstallationID::fromString("A0000000-0000-4000-8000-000000000001");
    const auto named = *InstallationID::fromString("B0000000-0000-4000-8000-000000000002");
    const auto good = *InstallationID::fromString("C0000000-0000-4000-8000-000000000003");
    const auto lowerKey = "peer.c0000000-0000-4000-8000-000000000003";

    auto document = nlohmann::json::object();
    document["peer." + filed.uuidString()] = nlohmann::json(testing::fullPeerRecord(named));
    // The same computer as the last entry below; if this spelling were accepted, allRecords would
    // return it twice.
    document[lowerKey] = nlohmann::json(testing::fullPeerRecord(good));
    document["peer.D0000000-0000-4000-8000-000000000004"] = {{"peer", "D0000000-0000-4000-8000-000000000004"}};
    document["peer." + good.uuidString()] = nlohmann::json(testing::fullPeerRecord(good));
    fixture.plant(document);

    // Reading one record logs only that record's fault, while allRecords further down reports all
    // three.
    EXPECT_EQ(awaitResult(peers.record(filed)), std::nullopt);
    EXPECT_EQ(fixture.storageMessages(),
              std::vector<std::string>{"The peer record peer." + filed.uuidString() + " is not readable here"});
    fixture.log.clear();

    const auto all = awaitResult(peers.allRecords());
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0], testing::fullPeerRecord(good));
    auto messages = fixture.storageMessages();
    // Sorted so that the order of reading does not matter. Capitals sort before small letters,
    // which puts the lower-case key last.
    std::sort(messages.begin(), messages.end());
    const std::vector<std::string> expected{
        "The peer record peer.A0000000-0000-4000-8000-000000000001 is not readable here",
        "The peer record peer.D0000000-0000-4000-8000-000000000004 is not readable here",
        std::string("The peer record ") + lowerKey + " is not readable here",
    };
    EXPECT_EQ(messages, expected);
    for (const auto& entry : fixture.storageEntries()) {
        EXPECT_EQ(entry.level, LogLevel::debug);
    }
}

TEST_F(JsonDocumentPeerStoresTest, ApprovalEntriesWithKeysOfTheWrongLengthAreLeftOutAndCounted) {
    struct Case {
        const char* what;
        nlohmann::json stored;
        std::vector<std::string> names;  // of the approvals kept
        std::vector<std::string> messages;
    };
    // Wrong keys are dropped one by one and counted. The second case has three: 33 bytes,
    // characters outside the Base64 alphabet, and a text cut to 43 characters, which loses its
    // only "=". A missing name or a value that is no list makes the whole list unreadable instead,
    // and an empty list is no fault.
    const Case cases[] = {
        {"one 31-byte key",
         nlohmann::json::array({{{"publicKey", keyText(31, 1)}, {"name", "Short"}},
                                {{"publicKey", keyText(32, 2)}, {"name", "Good"}}}),
         {"Good"},
         {"1 of the Allowed Computers could not be read and are left out"}},
        {"33 bytes, bad Base64 and missing padding",
         nlohmann::json::array({{{"publicKey", keyText(33, 1)}, {"name", "Long"}},
                                {{"publicKey", "!!!!" + keyText(32, 3).substr(4)}, {"name", "Bad"}},
                                {{"publicKey", keyText(32, 4).substr(0, 43)}, {"name", "Unpadded"}},
                                {{"publicKey", keyText(32, 5)}, {"name", "Kept"}}}),
         {"Kept"},
         {"3 of the Allowed Computers could not be read and are left out"}},
        {"a text instead of a list", "computers", {}, {"The Allowed Computers could not be read"}},
        {"an entry without a name",
         nlohmann::json::array({{{"publicKey", keyText(32, 2)}}}),
         {},
         {"The Allowed Computers could not be read"}},
        {"an empty list", nlohmann::json::array(), {}, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        fixture.log.clear();
        fixture.plant({{JsonDocumentFilesApprovalStore::approvalsKey, item.stored}});
        std::vector<std::string> names;
        for (const auto& approval : awaitResult(approvals.approvals())) {
            names.push_back(approval.name);
        }
        EXPECT_EQ(names, item.names);
        EXPECT_EQ(fixture.storageMessages(), item.messages);
        for (const auto& entry : fixture.storageEntries()) {
            EXPECT_EQ(entry.level, LogLevel::error);
        }
    }
}

TEST_F(JsonDocumentPeerStoresTest, ApprovalsAreStoredAsBase64KeysAndNamesInOrder) {
    const auto key = *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0xFB));
    // The same approval twice: the store neither merges duplicates nor reorders them.
    awaitResult(approvals.setApprovals({{key, "Studio"}, {key, "Studio"}}));
    const nlohmann::json entry{{"publicKey", wire::Base64::encode(key.bytes)}, {"name", "Studio"}};
    EXPECT_EQ(fixture.onDisk()[JsonDocumentFilesApprovalStore::approvalsKey], nlohmann::json::array({entry, entry}));
    // Clearing the approvals writes an empty list and does not remove the key; a missing key would
    // read as null here and fail the comparison.
    awaitResult(approvals.setApprovals({}));
    EXPECT_EQ(fixture.onDisk()[JsonDocumentFilesApprovalStore::approvalsKey], nlohmann::json::array());
    EXPECT_TRUE(awaitResult(approvals.approvals()).empty());
    EXPECT_TRUE(fixture.storageEntries().empty());
}

TEST_F(JsonDocumentPeerStoresTest, PeerRecordsAndSettingsShareOneDocument) {
    const auto peer = *InstallationID::fromString("A0000000-0000-4000-8000-000000000001");
    awaitResult(peers.save(testing::fullPeerRecord(peer)));
    const RememberedPeer computer{peer, "Office", ComputerModelFamily::iMac, ComputerPlatform::mac};
    awaitResult(peers.rememberLastComputer(computer));
    const auto disk = fixture.onDisk();
    // The record repeats the id that its key carries.
    EXPECT_EQ(disk["peer." + peer.uuidString()]["peer"], peer.uuidString());
    EXPECT_EQ(disk["lastComputer"]["name"], "Office");

    // A number where the name belongs makes the entry unreadable, which is reported as having no
    // last computer.
    fixture.plant({{"lastComputer", {{"name", 3}}}});
    EXPECT_EQ(awaitResult(peers.lastComputer()), std::nullopt);
    EXPECT_TRUE(fixture.storageEntries().empty()) << "an unreadable last computer is silent";
}

// A settings file edited by hand, or written before names were cleaned, may hold any name: the last
// computer's comes back as a name from the wire would, or as no name when nothing of it is left.
TEST_F(JsonDocumentPeerStoresTest, TheLastComputersStoredNameIsCleanedWhenRead) {
    const auto peer = *InstallationID::fromString("A0000000-0000-4000-8000-000000000001");
    // Nothing is put in place of a removed character, so "Evil" and "Second" join up, while the
    // space inside "Second line" stays and those at the ends go. A name of 100 characters is cut
    // to 64.
    const struct {
        std::string stored;
        std::string read;
    } cases[] = {
        {"  Evil\nSecond line\tTab\x1b[31mRED\u202e\u2028 ", "EvilSecond lineTab[31mRED"},
        {"\n\t\u202e ", ""},
        {std::string(100, 'x'), std::string(64, 'x')},
        {"Office", "Office"},
    };
    for (const auto& item : cases) {
        // The name is set in the JSON itself, so it reaches the disk as it stands and any cleaning
        // must happen on reading.
        nlohmann::json stored = RememberedPeer{peer, "", ComputerModelFamily::iMac, ComputerPlatform::mac};
        stored["name"] = item.stored;
        fixture.plant({{"lastComputer", stored}});
        const auto read = awaitResult(peers.lastComputer());
        // A name cleaned down to nothing does not cost the computer: it is still returned, with an
        // empty name.
        ASSERT_TRUE(read.has_value()) << item.stored;
        EXPECT_EQ(read->name, item.read) << item.stored;
    }
}

} // namespace
} // namespace ov
