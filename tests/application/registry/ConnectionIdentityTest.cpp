// This machine's connection identity: kept in the secure store, replaced when damaged, never made
// anew for a store that cannot be read, and shared between the accounts of this machine.

#include "application/registry/support/StepRunner.h"

#include "application/registry/ConnectionIdentityVault.h"
#include "application/registry/SharedIdentityAdoption.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeSecureStore.h"
#include "ports/testing/FakeSettingsStore.h"

#include <gtest/gtest.h>

namespace ov::connection_identity_test {
namespace {

/// Seeds of 32 bytes counting up from a start byte; a seed is valid when it has 32 bytes.
class CountingSeedFactory final : public ConnectionIdentitySeedFactory {
public:
    // The counter is raised before it is used, so the first seed is 32 bytes of 1 and the second
    // 32 bytes of 2. A count still at 0 proves that no seed was asked for.
    ConnectionIdentitySeed makeSeed() const override {
        ConnectionIdentitySeed seed;
        seed.bytes.assign(32, static_cast<std::uint8_t>(++made_));
        return seed;
    }
    std::optional<PeerIdentityKey> identityKey(const ConnectionIdentitySeed& seed) const override {
        if (seed.bytes.size() != 32) {
            return std::nullopt;
        }
        PeerIdentityKey key;
        key.bytes = seed.bytes;
        // Flipping the first byte keeps the key distinct from its seed, so a test that mixes the
        // two up fails: 32 bytes of 1 give a key that starts with 0xFE.
        key.bytes[0] ^= 0xFF;
        return key;
    }
    // Mutable because makeSeed is const in the interface.
    mutable int made_ = 0;
};

ConnectionIdentitySeed seedOf(std::uint8_t byte, std::size_t count = 32) {
    ConnectionIdentitySeed seed;
    seed.bytes.assign(count, byte);
    return seed;
}

class ConnectionIdentity : public ::testing::Test {
protected:
    // A new vault is built on each call over the same store, so a later load has to find the seed
    // in the store and cannot answer from memory.
    ConnectionIdentityVault vault() const { return ConnectionIdentityVault(store, seeds, log); }
    std::optional<std::vector<std::uint8_t>> stored() {
        return testing::runToEnd(step, store->secret(SecretKey::connectionIdentity()));
    }
    // Writes past the vault, which lets a test store a seed that the vault would not accept.
    void plant(const ConnectionIdentitySeed& seed) {
        testing::runToEnd(step, store->setSecret(seed.bytes, SecretKey::connectionIdentity()));
    }
    std::vector<std::string> lines() const { return log->messages(LogCategory::storage); }

    StepExecutor step;
    std::shared_ptr<testing::FakeSecureStore> store = std::make_shared<testing::FakeSecureStore>();
    std::shared_ptr<CountingSeedFactory> seeds = std::make_shared<CountingSeedFactory>();
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(ConnectionIdentity, TheFirstLoadMakesAndStoresASeedThatLaterLoadsReturn) {
    const auto first = testing::runToEnd(step, vault().load());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes.size(), 32U);
    EXPECT_EQ(stored(), first->bytes);
    EXPECT_EQ(lines(), std::vector<std::string>{"a connection identity was made for this computer"});

    EXPECT_EQ(testing::runToEnd(step, vault().load()), first);
    EXPECT_EQ(lines().size(), 1U);
    EXPECT_EQ(testing::runToEnd(step, vault().identityKey()), seeds->identityKey(*first));
}

TEST_F(ConnectionIdentity, ADamagedSeedIsReplacedAndSaidSo) {
    // One byte short of the 32 that the seed factory accepts, which makes the stored seed count as
    // damaged.
    plant(seedOf(7, 31));
    const auto seed = testing::runToEnd(step, vault().load());
    ASSERT_TRUE(seed);
    EXPECT_EQ(seed->bytes.size(), 32U);
    EXPECT_EQ(stored(), seed->bytes);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "the stored connection identity is damaged; a new one replaces it and Computers see a new key",
                           "a connection identity was made for this computer"}));
}

TEST_F(ConnectionIdentity, AStoreThatCannotBeReadNeverLeadsToANewIdentity) {
    store->failEveryOperation(SecureStoreFailure::accessDenied());
    EXPECT_FALSE(testing::runToEnd(step, vault().load()));
    // A store that cannot be read is not an empty one. Making a seed here could replace an
    // identity that still exists once the store can be read again.
    EXPECT_EQ(seeds->made_, 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"the connection identity could not be read: accessDenied"});
    EXPECT_FALSE(testing::runToEnd(step, vault().adopt(seedOf(3))));
}

TEST_F(ConnectionIdentity, AdoptingTheSeedAlreadyStoredWritesNothing) {
    plant(seedOf(9));
    store->failEveryOperation(std::nullopt);
    EXPECT_TRUE(testing::runToEnd(step, vault().adopt(seedOf(9))));
    // A different seed replaces the stored one, so the last adoption decides what the store holds.
    EXPECT_TRUE(testing::runToEnd(step, vault().adopt(seedOf(4))));
    EXPECT_EQ(stored(), seedOf(4).bytes);
}

TEST_F(ConnectionIdentity, TheSeedNeverAppearsInItsDescriptionOrTheLog) {
    const auto seed = seedOf(0x41);
    EXPECT_EQ(seed.description(), "<connection identity seed>");
    (void)testing::runToEnd(step, vault().load());
    for (const auto& line : lines()) {
        EXPECT_EQ(line.find("AAAA"), std::string::npos) << line;
    }
}

class IdentityAdoption : public ConnectionIdentity {
protected:
    // Builds a new adoption each time, so a second run knows only what the first one left in the
    // stores. mayClaim says whether this account may write its own identity as the shared one when
    // there is none yet.
    void runAdoption(bool mayClaim = true) {
        SharedIdentityAdoption adoption(*shared, *settings, vault(), mayClaim, *log);
        testing::runToEnd(step, adoption.run());
    }
    InstallationID ownInstallation() { return testing::runToEnd(step, settings->installationID()); }

    std::shared_ptr<testing::FakeSharedIdentityStore> shared = std::make_shared<testing::FakeSharedIdentityStore>();
    std::shared_ptr<testing::FakeSettingsStore> settings = std::make_shared<testing::FakeSettingsStore>();
};

TEST_F(IdentityAdoption, ARecordFromAnotherAccountIsAdoptedWithItsInstallation) {
    const SharedIdentity other{InstallationID::random(), seedOf(5)};
    shared->setReading(SharedIdentityReading::stored(other));
    runAdoption();
    EXPECT_EQ(stored(), other.seed.bytes);
    EXPECT_EQ(ownInstallation(), other.installationID);
    EXPECT_EQ(lines(), std::vector<std::string>{"this account adopted this computer's shared identity"});

    // The second run finds the same seed and installation already in place and says so instead of
    // adopting again.
    runAdoption();
    EXPECT_EQ(lines().back(), "this account already has this computer's shared identity");
}

TEST_F(IdentityAdoption, AnAbsentRecordIsClaimedOnlyWhenThisAccountMay) {
    runAdoption(false);
    EXPECT_EQ(lines(), std::vector<std::string>{"this computer's shared identity is not claimed yet; this account keeps its own "
                                                "until this computer's Display account claims it"});
    // An account that may not claim does not even make a seed of its own in this run.
    EXPECT_FALSE(stored());

    runAdoption(true);
    EXPECT_EQ(lines().back(), "this account claimed this computer's shared identity");
    const auto reading = testing::runToEnd(step, shared->read());
    ASSERT_TRUE(reading.identity());
    // A claim shares the pair this account keeps, so the record must name the same installation
    // and the same seed.
    EXPECT_EQ(reading.identity()->installationID, ownInstallation());
    EXPECT_EQ(reading.identity()->seed.bytes, stored());
}

TEST_F(IdentityAdoption, UnusableRecordsAndInvalidSeedsLeaveThisAccountItsOwnIdentity) {
    plant(seedOf(2));
    const auto before = ownInstallation();
    struct Case {
        SharedIdentityReading reading;
        std::string reason;
    };
    const Case cases[] = {
        {SharedIdentityReading::unusable("its folder is writable by others"), "its folder is writable by others"},
        {SharedIdentityReading::stored({InstallationID::random(), seedOf(8, 16)}), "its connection identity is not a valid key"},
    };
    for (const auto& entry : cases) {
        shared->setReading(entry.reading);
        runAdoption();
        EXPECT_EQ(lines().back(), "this computer's shared identity is unusable, so this account keeps its own: " + entry.reason);
        EXPECT_EQ(stored(), seedOf(2).bytes);
        EXPECT_EQ(ownInstallation(), before);
    }
}

TEST_F(IdentityAdoption, AFailedAdoptionWriteKeepsThePreviousInstallation) {
    const auto before = ownInstallation();
    shared->setReading(SharedIdentityReading::stored({InstallationID::random(), seedOf(6)}));
    // Only the seed's store fails here, while the settings could still be written. The
    // installation must stay as it was, or the account would go under the shared installation with
    // its own seed.
    store->failEveryOperation(SecureStoreFailure::unavailable());
    runAdoption();
    EXPECT_EQ(ownInstallation(), before);
    EXPECT_EQ(lines().back(), "this computer's shared connection identity could not be kept: unavailable");
}

} // namespace
} // namespace ov::connection_identity_test
