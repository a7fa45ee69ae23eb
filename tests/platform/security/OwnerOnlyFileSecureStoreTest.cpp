#include "platform/DescriptorExhaustion.h"
#include "platform/TemporaryFolder.h"
#include "platform/security/OwnerOnlyFileSecureStore.h"
#include "ports/security/SecureStoreContract.h"

#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

using testing::awaitResult;
using Bytes = std::vector<std::uint8_t>;

struct SecretFileHarness {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore secure{"app.orvane.Orvane", temporary.path() / "data" / "orvane" / "Keychain"};
    ErasableSecureStore& store() { return secure; }
};

} // namespace

namespace testing {
using SecretFileStoreTypes = ::testing::Types<SecretFileHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(OwnerOnlyFile, SecureStoreContract, SecretFileStoreTypes);
} // namespace testing

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(OwnerOnlyFileSecureStore, SecretsAreOwnerOnlyFilesThatNoKeyTextCanLeave) {
    testing::TemporaryFolder temporary;
    const auto folder = temporary.path() / "Keychain";
    OwnerOnlyFileSecureStore store("app.orvane.Orvane", folder);
    awaitResult(store.setSecret(Bytes(32, 7), SecretKey::connectionIdentity()));
    awaitResult(store.setSecret(Bytes{1}, SecretKey{"../../escape"}));
    awaitResult(store.setSecret(Bytes{2}, SecretKey{""}));

    const auto service = folder / "app.orvane.Orvane";
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(service), 0700U);
    EXPECT_EQ(modeOf(service / "connection.identity"), 0600U);
    EXPECT_TRUE(std::filesystem::exists(service / "%2E.%2F..%2Fescape"));
    EXPECT_TRUE(std::filesystem::exists(service / "%"));
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "escape"));
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"../../escape"})), Bytes{1});
    EXPECT_EQ(awaitResult(store.secret(SecretKey{""})), Bytes{2});
}

TEST(OwnerOnlyFileSecureStore, ReadsSubmittedAfterWritesSeeThem) {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    asio::io_context callers;
    std::vector<std::optional<Bytes>> seen(20);
    for (std::uint8_t i = 0; i < 20; ++i) {
        asio::co_spawn(callers, store.setSecret(Bytes{i}, SecretKey{"k"}), asio::detached);
        asio::co_spawn(callers, store.secret(SecretKey{"k"}), [&seen, i](std::exception_ptr, std::optional<Bytes> bytes) {
            seen[i] = std::move(bytes);
        });
    }
    callers.run();
    for (std::uint8_t i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i], Bytes{i});
    }
}

TEST(OwnerOnlyFileSecureStore, WithoutASecretsFolderEveryOperationIsUnavailable) {
    OwnerOnlyFileSecureStore store("svc", std::nullopt);
    for (auto operation : {+[](OwnerOnlyFileSecureStore& s) { (void)awaitResult(s.secret(SecretKey{"k"})); },
                           +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.setSecret(Bytes{1}, SecretKey{"k"})); },
                           +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.removeSecret(SecretKey{"k"})); }}) {
        try {
            operation(store);
            ADD_FAILURE() << "no keychain to reach";
        } catch (const SecureStoreFailure& failure) {
            EXPECT_EQ(failure, SecureStoreFailure::unavailable());
        }
    }
}

TEST(KeychainItems, StatusesMapOntoTheThreeFailures) {
    struct Case {
        std::int32_t status;
        SecureStoreFailure expected;
    };
    const Case cases[] = {
        {-25308, SecureStoreFailure::accessDenied()}, {-25293, SecureStoreFailure::accessDenied()},
        {-128, SecureStoreFailure::accessDenied()},   {-25294, SecureStoreFailure::unavailable()},
        {-25291, SecureStoreFailure::unavailable()},  {-25299, SecureStoreFailure::unexpected(-25299)},
        {-50, SecureStoreFailure::unexpected(-50)},   {28, SecureStoreFailure::unexpected(28)},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(KeychainItems::failure(item.status), item.expected) << item.status;
    }
}

/// A context on a machine with a passcode: items under an owner check carry access control.
class PasscodeContext final : public OwnerPresenceContext {
public:
    Capability canEvaluate(OwnerPresencePolicy) override { return {true, std::nullopt}; }
    void evaluate(OwnerPresencePolicy, const std::string&, Reply reply) override { reply(true, std::nullopt); }
    void invalidate() override {}
    BiometryType biometryType() const override { return BiometryType::none; }
};

TEST(KeychainItems, AFailedReplacementUnderAnOwnerCheckPutsTheOldSecretBack) {
    testing::TemporaryFolder temporary;
    const SecretFileFolder keychain(temporary.path());
    PasscodeContext context;
    auto items = KeychainItems::standard("svc", KeychainProtection::ownerPresence(true), &context, keychain);
    std::vector<KeychainItemProtection> protections;
    const Bytes refused{9, 9};
    items.addItem = [&](const KeychainQuery& query, const Bytes& bytes, const KeychainItemProtection& protection) {
        protections.push_back(protection);
        return bytes == refused ? keychainStatus::interactionNotAllowed : keychain.add(query, bytes);
    };

    ASSERT_TRUE(items.write(Bytes{1, 2}, "secret").has_value());
    ASSERT_TRUE(items.write(Bytes{3, 4}, "secret").has_value()) << "removed and added again";
    EXPECT_EQ(items.read("secret").value(), Bytes({3, 4}));

    const auto failed = items.write(refused, "secret");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), SecureStoreFailure::accessDenied()) << "the add's own failure";
    EXPECT_EQ(items.read("secret").value(), Bytes({3, 4})) << "the old secret is back";
    for (const auto& protection : protections) {
        EXPECT_EQ(protection, (KeychainItemProtection{KeychainAccessibility::whenPasscodeSetThisDeviceOnly,
                                                      KeychainAccessControl::userPresence}));
    }
}

TEST(OwnerOnlyFileSecureStore, TheSessionFormOnThisSystemWritesWithoutAnOwnerCheck) {
    testing::TemporaryFolder temporary;
    OwnerPresenceSession session;  // no check available here: noLock, the body runs
    OwnerOnlyFileSecureStore store("svc", KeychainProtection::ownerPresence(false), session,
                              [] { return std::string("read the secret"); }, temporary.path());
    awaitResult(store.setSecret(Bytes{5}, SecretKey{"k"}));
    awaitResult(store.setSecret(Bytes{6}, SecretKey{"k"}));
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"k"})), Bytes{6});
    awaitResult(store.removeAllSecrets());
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"k"})), std::nullopt);
    EXPECT_EQ(KeychainProtection::ownerPresence(false).itemProtection(false),
              (KeychainItemProtection{KeychainAccessibility::whenUnlockedThisDeviceOnly, std::nullopt}));
}

/// A context whose owner always says no.
class RefusingContext final : public OwnerPresenceContext {
public:
    Capability canEvaluate(OwnerPresencePolicy) override { return {true, std::nullopt}; }
    void evaluate(OwnerPresencePolicy, const std::string&, Reply reply) override {
        reply(false, OwnerPresenceError{true, OwnerPresenceError::userCancel});
    }
    void invalidate() override {}
    BiometryType biometryType() const override { return BiometryType::none; }
};

TEST(OwnerOnlyFileSecureStore, ACancelledOwnerCheckDeniesReadsAndWritesButNotRemovals) {
    testing::TemporaryFolder temporary;
    OwnerPresenceSession session([] { return std::make_shared<RefusingContext>(); }, [] { return std::uint64_t{0}; });
    OwnerOnlyFileSecureStore store("svc", KeychainProtection::ownerPresence(true), session,
                              [] { return std::string("reason"); }, temporary.path());
    const SecretFileFolder keychain(temporary.path());
    ASSERT_EQ(keychain.add({"svc", "k"}, Bytes{1}), keychainStatus::success);
    for (auto operation : {+[](OwnerOnlyFileSecureStore& s) { (void)awaitResult(s.secret(SecretKey{"k"})); },
                           +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.setSecret(Bytes{2}, SecretKey{"k"})); }}) {
        try {
            operation(store);
            ADD_FAILURE() << "the owner refused";
        } catch (const SecureStoreFailure& failure) {
            EXPECT_EQ(failure, SecureStoreFailure::accessDenied());
        }
    }
    EXPECT_EQ(keychain.copyMatching({"svc", "k"}).bytes, Bytes{1}) << "untouched";
    awaitResult(store.removeSecret(SecretKey{"k"}));
    EXPECT_EQ(keychain.copyMatching({"svc", "k"}).status, keychainStatus::itemNotFound);
}

} // namespace
} // namespace ov

namespace ov {
namespace {

TEST(OwnerOnlyFileSecureStore, AFolderInASecretsPlaceReadsAsDamageAndIsReplacedOrRemoved) {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    const auto service = temporary.path() / "svc";
    const auto blocked = [&](const char* name) {
        std::filesystem::create_directories(service / name / "inner");
        std::ofstream(service / name / "inner" / "file") << "x";
    };

    blocked("connection.identity");
    EXPECT_EQ(awaitResult(store.secret(SecretKey::connectionIdentity())), Bytes{}) << "an item, but no secret";
    EXPECT_EQ(awaitResult(store.record<std::map<std::string, int>>(SecretKey::connectionIdentity())),
              (StoredRecord<std::map<std::string, int>>::damaged()));
    awaitResult(store.setSecret(Bytes(32, 7), SecretKey::connectionIdentity()));
    EXPECT_EQ(awaitResult(store.secret(SecretKey::connectionIdentity())), Bytes(32, 7));

    blocked("removed");
    awaitResult(store.removeSecret(SecretKey{"removed"}));
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"removed"})), std::nullopt);

    // Under an owner check a replacement removes the item first, then adds the new one.
    blocked("checked");
    PasscodeContext context;
    const SecretFileFolder keychain(temporary.path());
    const auto items = KeychainItems::standard("svc", KeychainProtection::ownerPresence(true), &context, keychain);
    ASSERT_TRUE(items.write(Bytes{4}, "checked").has_value());
    EXPECT_EQ(items.read("checked").value(), Bytes{4});

    blocked("all");
    awaitResult(store.removeAllSecrets());
    EXPECT_TRUE(std::filesystem::is_empty(service));
}

TEST(OwnerOnlyFileSecureStore, TemporaryFilesOfCutShortWritesGoWhenItOpensAndAllGoWithEverySecret) {
    testing::TemporaryFolder temporary;
    const auto service = temporary.path() / "svc";
    std::filesystem::create_directories(service);
    // Left a moment ago by writes the program was killed in; one is a write still at work in
    // another store, which holds its temporary locked.
    int writer = -1;
    const auto plant = [&](const std::string& name, bool beingWritten) {
        std::ofstream(service / name) << "secret";
        if (beingWritten) {
            writer = ::open((service / name).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::flock(writer, LOCK_EX), 0);
        }
    };
    plant(".connection.identity.Ab12Cd", false);
    plant(".other.Zz0099", false);
    plant(".connection.identity.Xy78Wv", true);
    plant(".not-ours", false);

    OwnerOnlyFileSecureStore store("svc", temporary.path());
    EXPECT_FALSE(std::filesystem::exists(service / ".connection.identity.Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(service / ".other.Zz0099"));
    EXPECT_TRUE(std::filesystem::exists(service / ".connection.identity.Xy78Wv"));
    ::close(writer);

    awaitResult(store.setSecret(Bytes{1}, SecretKey{"k"}));
    awaitResult(store.removeAllSecrets());
    EXPECT_FALSE(std::filesystem::exists(service / ".connection.identity.Xy78Wv"));
    EXPECT_FALSE(std::filesystem::exists(service / "k"));
    EXPECT_TRUE(std::filesystem::exists(service / ".not-ours")) << "no name of this keychain";
}

TEST(OwnerOnlyFileSecureStore, WithoutFreeDescriptorsOperationsFailAndTheSecretStaysAsItWas) {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    awaitResult(store.setSecret(Bytes(32, 9), SecretKey::connectionIdentity()));

    testing::DescriptorExhaustion exhaustion;
    ASSERT_TRUE(exhaustion.active());
    for (auto operation :
         {+[](OwnerOnlyFileSecureStore& s) { (void)awaitResult(s.secret(SecretKey::connectionIdentity())); },
          +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.setSecret(Bytes(32, 1), SecretKey::connectionIdentity())); }}) {
        try {
            operation(store);
            ADD_FAILURE() << "no descriptor to read or write with";
        } catch (const SecureStoreFailure& failure) {
            EXPECT_EQ(failure, SecureStoreFailure::unexpected(EMFILE));
        }
    }
    exhaustion.release();
    EXPECT_EQ(awaitResult(store.secret(SecretKey::connectionIdentity())), Bytes(32, 9));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temporary.path() / "svc")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1U) << "no temporary file was left";
}

} // namespace
} // namespace ov
