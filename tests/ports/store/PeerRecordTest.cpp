/*
 * Checks the JSON form of a peer record: which keys must be present, which may be missing, what a
 * damaged value does, and whether equality and hash notice a changed field. Most tests start from
 * the same small stored record, add, remove or damage a key, and read the result. The last test
 * compares file approvals part by part.
 */
#include "ports/store/PeerRecord.h"
#include "ports/store/PeerRecordStoreContract.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ov::testing::peer_record_test {
namespace {

const char* const peerText = "A0000000-0000-4000-8000-000000000001";

// The least that reads as a record. It is built anew on each call, so a test can change its copy
// freely.
nlohmann::json minimalStored() {
    return {{"peer", peerText}, {"identityShift", 4}, {"measurements", nlohmann::json::array()},
            {"declinesAutomaticConnection", false}};
}

TEST(PeerRecord, StoredFormRoundTripsAndLeavesAbsentFieldsOut) {
    const auto full = fullPeerRecord(peerID(peerText));
    const nlohmann::json stored = full;
    // The keys are spelled out because the round trip below would still pass if a key were renamed
    // in both reading and writing.
    for (const auto* key : {"peer", "arrangement", "identityShift", "measurements", "declinesAutomaticConnection",
                            "name", "modelFamily", "appVersion", "reconnectsAfterStop", "reconnectsAfterUpdateUntil"}) {
        EXPECT_TRUE(stored.contains(key)) << key;
    }
    EXPECT_EQ(stored.at("peer"), peerText);
    EXPECT_EQ(stored.at("identityShift"), 3);
    EXPECT_EQ(stored.get<PeerRecord>(), full);
    EXPECT_EQ(std::hash<PeerRecord>{}(stored.get<PeerRecord>()), std::hash<PeerRecord>{}(full));

    // Reads the small form into a record and writes it out again. A key written for an absent
    // field, even with null as its value, would make the two unequal.
    const nlohmann::json bare = minimalStored().get<PeerRecord>();
    EXPECT_EQ(bare, minimalStored()) << "no key for an absent field";
}

TEST(PeerRecord, OnlyTheFourRequiredKeysAreNeeded) {
    const auto record = minimalStored().get<PeerRecord>();
    EXPECT_EQ(record.peer, peerID(peerText));
    EXPECT_EQ(record.identityShift, DisplayIdentityShift{4});
    EXPECT_EQ(record.arrangement, std::nullopt);
    EXPECT_EQ(record.name, std::nullopt);
    EXPECT_EQ(record.appVersion, std::nullopt);
    EXPECT_EQ(record.reconnectsAfterStop, std::nullopt);
    EXPECT_EQ(record.reconnectsAfterUpdateUntil, std::nullopt);

    struct Case {
        const char* what;
        nlohmann::json stored;
    };
    std::vector<Case> refused;
    // Each case lacks one required key and keeps the other three, so nothing else can cause the
    // refusal.
    for (const auto* key : {"peer", "identityShift", "measurements", "declinesAutomaticConnection"}) {
        auto stored = minimalStored();
        stored.erase(key);
        refused.push_back({key, stored});
    }
    auto notUuid = minimalStored();
    notUuid["peer"] = "not a uuid";
    refused.push_back({"peer is not a UUID", notUuid});
    auto flagAsNumber = minimalStored();
    // A lenient reader could take 0 for false; the flag has to be a JSON boolean.
    flagAsNumber["declinesAutomaticConnection"] = 0;
    refused.push_back({"declines as a number", flagAsNumber});
    auto negativeShift = minimalStored();
    // The type is right here and only the sign is wrong, so the reader must check the range as
    // well.
    negativeShift["identityShift"] = -1;
    refused.push_back({"negative shift", negativeShift});
    refused.push_back({"not a record", nlohmann::json::array()});
    for (const auto& item : refused) {
        EXPECT_ANY_THROW((void)item.stored.get<PeerRecord>()) << item.what;
    }
}

TEST(PeerRecord, AnAbsentReconnectionChoiceDiffersFromFalse) {
    auto undecided = minimalStored().get<PeerRecord>();
    auto declined = undecided;
    declined.reconnectsAfterStop = false;
    EXPECT_NE(undecided, declined);
    // Unequal values may share a hash in general. Here the difference shows that the field takes
    // part in the hash, and that absent and false are hashed apart.
    EXPECT_NE(std::hash<PeerRecord>{}(undecided), std::hash<PeerRecord>{}(declined));
    auto stored = minimalStored();
    stored["reconnectsAfterStop"] = false;
    EXPECT_EQ(stored.get<PeerRecord>(), declined);
}

TEST(PeerRecord, TheComputerKeyIsAnAddedKeyThatOlderRecordsLackAndADamagedOneReadsAsAbsent) {
    const auto key = *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0xab));
    auto bound = minimalStored().get<PeerRecord>();
    EXPECT_EQ(bound.computerKey, std::nullopt) << "a record written before keys were kept";
    bound.computerKey = key;
    const nlohmann::json stored = bound;
    // Three bytes ab ab ab become "q6ur". Ten such groups cover 30 bytes, and the last two bytes
    // give "q6s=", 44 characters in all.
    EXPECT_EQ(stored.at("computerKey"), "q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s=") << "Base64 of the 32 bytes";
    EXPECT_EQ(stored.get<PeerRecord>(), bound);
    EXPECT_NE(std::hash<PeerRecord>{}(bound), std::hash<PeerRecord>{}(minimalStored().get<PeerRecord>()));
    // Three kinds of damage: valid Base64 that decodes to 3 bytes instead of 32, text with a space
    // in it, and a number. In each case the rest of the record must still be readable, unlike
    // damage to a required key, which throws.
    for (const nlohmann::json& damaged : {nlohmann::json("qqqq"), nlohmann::json("not base64"), nlohmann::json(7)}) {
        auto text = minimalStored();
        text["computerKey"] = damaged;
        EXPECT_EQ(text.get<PeerRecord>().computerKey, std::nullopt) << damaged;
    }
}

// Whether the computer is the person's, and when it was last seen: keys that older records lack
// (read as a stranger's, never seen) and that are written only when set.
TEST(PeerRecord, TheStandingAndTheDaySeenAreAddedKeysWrittenOnlyWhenSet) {
    struct Case {
        bool approved;
        bool picture;
        std::optional<double> seen;
        bool persons;
    };
    // The last column is the expected isPersonsComputer(). Either flag alone is enough, as rows
    // two and three show; with neither, the answer is false.
    const Case cases[] = {{false, false, std::nullopt, false}, {true, false, std::nullopt, true},
                          {false, true, 86400.0, true}, {true, true, 1.5, true}};
    for (const auto& c : cases) {
        auto record = minimalStored().get<PeerRecord>();
        record.approvedByPerson = c.approved;
        record.pictureLasted = c.picture;
        if (c.seen) {
            record.lastSeen = WallClockDate(*c.seen);
        }
        const nlohmann::json stored = record;
        // A false flag is left out rather than written as false, so the stored form of an
        // untouched record gains no keys. The missing key then reads as false, which keeps the
        // round trip equal.
        EXPECT_EQ(stored.contains("approvedByPerson"), c.approved);
        EXPECT_EQ(stored.contains("pictureLasted"), c.picture);
        EXPECT_EQ(stored.contains("lastSeen"), c.seen.has_value());
        EXPECT_EQ(stored.get<PeerRecord>(), record);
        EXPECT_EQ(record.isPersonsComputer(), c.persons);
    }
    auto text = minimalStored();
    // Unlike a damaged computerKey, a value of the wrong type here fails the whole record instead
    // of reading as absent.
    text["approvedByPerson"] = "yes";
    EXPECT_THROW((void)text.get<PeerRecord>(), std::exception) << "a damaged standing is no standing to trust";
}

TEST(PeerRecord, MakeLeavesTheReconnectionFieldsAbsent) {
    // The reconnection choices are not arguments of make(); a caller sets them on the result, as
    // fullPeerRecord() does.
    const auto record = PeerRecord::make(peerID(peerText), std::nullopt, DisplayIdentityShift{1}, {}, true, "Mini",
                                         ComputerModelFamily::macMini, std::nullopt);
    EXPECT_EQ(record.reconnectsAfterStop, std::nullopt);
    EXPECT_EQ(record.reconnectsAfterUpdateUntil, std::nullopt);
    EXPECT_TRUE(record.declinesAutomaticConnection);
}

TEST(FilesApproval, ComparesKeyBytesThenName) {
    const auto key = [](std::uint8_t fill) { return *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, fill)); };
    // The equal pair holds two separately built keys, so the bytes are compared. Each unequal pair
    // differs in one part only, which shows that both parts count.
    EXPECT_EQ((FilesApproval{key(1), "Ann"}), (FilesApproval{key(1), "Ann"}));
    EXPECT_NE((FilesApproval{key(1), "Ann"}), (FilesApproval{key(2), "Ann"}));
    EXPECT_NE((FilesApproval{key(1), "Ann"}), (FilesApproval{key(1), "Bob"}));
}

} // namespace
} // namespace ov::testing::peer_record_test
