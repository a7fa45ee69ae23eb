#include "platform/DescriptorExhaustion.h"
#include "platform/TemporaryFolder.h"
#include "platform/security/OwnerOnlyFileSecureStore.h"
#include "ports/security/SecureStoreContract.h"

#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

using testing::awaitResult;
using Bytes = std::vector<std::uint8_t>;

// The order of the members matters: `secure` is initialised from temporary.path(), and it is
// destroyed before the folder it writes to. The path lies several levels below the temporary
// folder, so the store has to create the parents itself.
struct SecretFileHarness {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore secure{"app.orvane.Orvane", temporary.path() / "data" / "orvane" / "Keychain"};
    ErasableSecureStore& store() { return secure; }
};

} // namespace

namespace testing {
using SecretFileStoreTypes = ::testing::Types<SecretFileHarness>;
// The suite's name is looked up from this namespace, which is why the block is reopened here.
// Inside it plain `testing` means ov::testing, hence the leading colons on the alias above.
INSTANTIATE_TYPED_TEST_SUITE_P(OwnerOnlyFile, SecureStoreContract, SecretFileStoreTypes);
} // namespace testing

namespace {

// lstat reports a symbolic link itself, not its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits: 0100600 becomes 0600. A missing path fails the expectation
// and gives 0, because the struct starts zeroed.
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
    // Joined to the service folder as it is, this key would climb two levels and land on `escape`
    // directly in the temporary folder, the path checked for absence below.
    awaitResult(store.setSecret(Bytes{1}, SecretKey{"../../escape"}));
    awaitResult(store.setSecret(Bytes{2}, SecretKey{""}));

    const auto service = folder / "app.orvane.Orvane";
    EXPECT_EQ(modeOf(folder), 0700U);
    EXPECT_EQ(modeOf(service), 0700U);
    EXPECT_EQ(modeOf(service / "connection.identity"), 0600U);
    // The leading dot becomes %2E and each slash %2F, while later dots stay. That is why
    // "connection.identity" keeps its name, and why no secret is stored under a name starting with
    // a dot, as the temporary files are.
    EXPECT_TRUE(std::filesystem::exists(service / "%2E.%2F..%2Fescape"));
    // An empty key would leave no file name at all, so it is stored under a lone percent sign.
    EXPECT_TRUE(std::filesystem::exists(service / "%"));
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "escape"));
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"../../escape"})), Bytes{1});
    EXPECT_EQ(awaitResult(store.secret(SecretKey{""})), Bytes{2});
}

TEST(OwnerOnlyFileSecureStore, SecretsLaidDownByEarlierVersionsReadAsTheyWereAndNewOnesLieTheSameWay) {
    testing::TemporaryFolder temporary;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Keeping "unset" apart
    // from a value lets the end of the test unset the variable again instead of leaving it empty.
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (temporary.path() / "data").c_str(), 1);
    const auto folder = SecretFileFolder::defaultFolder();
    // Laid down as the earlier versions laid them: raw bytes, one file per key, escaped names.
    const auto service = temporary.path() / "data" / "orvane" / "Keychain" / "app.orvane.Orvane";
    std::filesystem::create_directories(service);
    // Writes the file without going through the store, so reading it back tests the layout and not
    // just a round trip. The mode is set explicitly because the umask would otherwise decide it.
    const auto plant = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(service / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::permissions(service / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    };
    // 0xA0 to 0xBF: 32 different bytes, so a shift or swap shows, and all above 0x7F, so treating
    // them as text would show too.
    Bytes seed(32);
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    plant("connection.identity", seed);
    plant("%2E.%2F..%2Fescape", Bytes{1});
    plant("%", Bytes{2});
    {
        // Given no folder, the store falls back to the default one, so it has to be built while
        // XDG_DATA_HOME still points into the temporary folder.
        OwnerOnlyFileSecureStore store("app.orvane.Orvane");
        EXPECT_EQ(awaitResult(store.secret(SecretKey::connectionIdentity())), seed);
        EXPECT_EQ(awaitResult(store.secret(SecretKey{"../../escape"})), Bytes{1});
        EXPECT_EQ(awaitResult(store.secret(SecretKey{""})), Bytes{2});
        // The zero in the middle would cut the secret short if it were handled as a C string.
        awaitResult(store.setSecret(Bytes{7, 0, 8}, SecretKey{"new key"}));
    }
    if (kept) {
        ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(folder, temporary.path() / "data" / "orvane" / "Keychain");
    std::ifstream written(service / "new%20key", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(written), {}), (Bytes{7, 0, 8})) << "the bytes as they are";
    EXPECT_EQ(modeOf(service / "new%20key"), 0600U);
}

TEST(OwnerOnlyFileSecureStore, ReadsSubmittedAfterWritesSeeThem) {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    asio::io_context callers;
    // Sized up front, so the completion handlers can assign by index without the vector growing.
    std::vector<std::optional<Bytes>> seen(20);
    // Forty operations on one key are queued before callers.run() starts any of them. Read i must
    // see write i exactly, neither an older value nor a newer one: seen[3] is {3} although the
    // write of 4 is already waiting. This holds only if the store carries out operations one by
    // one in the order submitted.
    for (std::uint8_t i = 0; i < 20; ++i) {
        asio::co_spawn(callers, store.setSecret(Bytes{i}, SecretKey{"k"}), asio::detached);
        // The exception is ignored here; a failed read leaves no bytes and so fails the comparison
        // below.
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
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type and the braced list could not be deduced.
    for (auto operation : {+[](OwnerOnlyFileSecureStore& s) { (void)awaitResult(s.secret(SecretKey{"k"})); },
                           +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.setSecret(Bytes{1}, SecretKey{"k"})); },
                           +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.removeSecret(SecretKey{"k"})); }}) {
        try {
            operation(store);
            // Reached only if the operation returned normally. It records a failure without
            // throwing, so the handler below does not see it.
            ADD_FAILURE() << "no folder for the secrets";
        } catch (const SecureStoreFailure& failure) {
            EXPECT_EQ(failure, SecureStoreFailure::unavailable());
        }
    }
}

TEST(SecretItems, FileSystemFailuresMapOntoTheThreeFailures) {
    struct Case {
        int error;
        SecretFileError files;
        SecureStoreFailure expected;
    };
    using Kind = SecretFileError::Kind;
    // Each row follows one errno through both steps, first to a SecretFileError and then to a
    // SecureStoreFailure. EACCES and EPERM share one kind and lose their number at the end;
    // EEXIST, ENOENT and ENOSPC keep theirs inside `unexpected`. A read-only file system ends as
    // unavailable, the same as having no folder.
    const Case cases[] = {
        {EACCES, {Kind::denied, EACCES}, SecureStoreFailure::accessDenied()},
        {EPERM, {Kind::denied, EPERM}, SecureStoreFailure::accessDenied()},
        {EROFS, {Kind::readOnly, EROFS}, SecureStoreFailure::unavailable()},
        {EEXIST, {Kind::exists, EEXIST}, SecureStoreFailure::unexpected(EEXIST)},
        {ENOENT, {Kind::notFound, ENOENT}, SecureStoreFailure::unexpected(ENOENT)},
        {ENOSPC, {Kind::system, ENOSPC}, SecureStoreFailure::unexpected(ENOSPC)},
    };
    for (const auto& item : cases) {
        const auto files = SecretFileError::of({item.error, std::generic_category()});
        EXPECT_EQ(files, item.files) << item.error;
        EXPECT_EQ(SecretItems::failure(files), item.expected) << item.error;
    }
    // No errno stands behind this kind, so it skips the first step and is mapped directly.
    EXPECT_EQ(SecretItems::failure({Kind::noFolder, 0}), SecureStoreFailure::unavailable()) << "no folder for secrets";
}

/// A context on a machine with a passcode: items under an owner check carry access control.
class PasscodeContext final : public OwnerPresenceContext {
public:
    Capability canEvaluate(OwnerPresencePolicy) override { return {true, std::nullopt}; }
    // Replies before returning, so the tests need no event loop or wait for the owner's answer.
    void evaluate(OwnerPresencePolicy, const std::string&, Reply reply) override { reply(true, std::nullopt); }
    void invalidate() override {}
    BiometryType biometryType() const override { return BiometryType::none; }
};

TEST(SecretItems, AFailedReplacementUnderAnOwnerCheckPutsTheOldSecretBack) {
    testing::TemporaryFolder temporary;
    const SecretFileFolder files(temporary.path());
    PasscodeContext context;
    auto items = SecretItems::standard("svc", SecretProtection::ownerPresence(true), &context, files);
    std::vector<SecretItemProtection> protections;
    const Bytes refused{9, 9};
    // Only `create` is replaced; reading and removing stay as `standard` built them. The refusal
    // depends on the bytes, because refusing every creation would also block putting the old
    // secret back.
    items.create = [&](const std::string& account, const Bytes& bytes,
                       const SecretItemProtection& protection) -> std::expected<void, SecretFileError> {
        protections.push_back(protection);
        if (bytes == refused) {
            return std::unexpected(SecretFileError{SecretFileError::Kind::denied, EACCES});
        }
        return files.create("svc", account, bytes);
    };

    ASSERT_TRUE(items.write(Bytes{1, 2}, "secret").has_value());
    ASSERT_TRUE(items.write(Bytes{3, 4}, "secret").has_value()) << "removed and added again";
    EXPECT_EQ(items.read("secret").value(), Bytes({3, 4}));

    // By now {3, 4} is stored. The replacement removes it, the creation of {9, 9} is refused with
    // EACCES, and {3, 4} is created again. The caller must get the refusal, not the success of the
    // restoring step.
    const auto failed = items.write(refused, "secret");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), SecureStoreFailure::accessDenied()) << "the add's own failure";
    EXPECT_EQ(items.read("secret").value(), Bytes({3, 4})) << "the old secret is back";
    // Covers every creation that reached the hook, so a secret put back with weaker protection
    // than it had would fail here.
    for (const auto& protection : protections) {
        EXPECT_EQ(protection, (SecretItemProtection{SecretAvailability::whilePasswordSet,
                                                    SecretOwnerCheck::ownerOrPassword}));
    }
}

TEST(OwnerOnlyFileSecureStore, TheSessionFormOnThisSystemWritesWithoutAnOwnerCheck) {
    testing::TemporaryFolder temporary;
    OwnerPresenceSession session;  // no check available here: noLock, the body runs
    OwnerOnlyFileSecureStore store("svc", SecretProtection::ownerPresence(false), session,
                              [] { return std::string("read the secret"); }, temporary.path());
    awaitResult(store.setSecret(Bytes{5}, SecretKey{"k"}));
    // The second write replaces an existing item, a different path from the first one, and must
    // not ask the owner either.
    awaitResult(store.setSecret(Bytes{6}, SecretKey{"k"}));
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"k"})), Bytes{6});
    awaitResult(store.removeAllSecrets());
    EXPECT_EQ(awaitResult(store.secret(SecretKey{"k"})), std::nullopt);
    // Without an owner check the item is available while unlocked. Compare the test above, where
    // the context can evaluate and the items get whilePasswordSet with ownerOrPassword.
    EXPECT_EQ(SecretProtection::ownerPresence(false).itemProtection(false),
              (SecretItemProtection{SecretAvailability::whileUnlocked, std::nullopt}));
}

/// A context whose owner always says no.
class RefusingContext final : public OwnerPresenceContext {
public:
    // Says a check is possible, so the session really asks and gets the refusal. If no check were
    // available, the body would run without one.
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
    OwnerOnlyFileSecureStore store("svc", SecretProtection::ownerPresence(true), session,
                              [] { return std::string("reason"); }, temporary.path());
    const SecretFileFolder files(temporary.path());
    // Planted through the file layer, since the store itself would be denied the write. The same
    // root, service and key name lead both to the same file.
    ASSERT_TRUE(files.create("svc", "k", Bytes{1}).has_value());
    for (auto operation : {+[](OwnerOnlyFileSecureStore& s) { (void)awaitResult(s.secret(SecretKey{"k"})); },
                           +[](OwnerOnlyFileSecureStore& s) { awaitResult(s.setSecret(Bytes{2}, SecretKey{"k"})); }}) {
        try {
            operation(store);
            ADD_FAILURE() << "the owner refused";
        } catch (const SecureStoreFailure& failure) {
            EXPECT_EQ(failure, SecureStoreFailure::accessDenied());
        }
    }
    EXPECT_EQ(files.read("svc", "k").value(), Bytes{1}) << "untouched";
    // Goes through although this owner refuses everything: a removal reveals no secret and is not
    // put to the owner.
    awaitResult(store.removeSecret(SecretKey{"k"}));
    EXPECT_EQ(files.read("svc", "k").error().kind, SecretFileError::Kind::notFound);
}

} // namespace
} // namespace ov

namespace ov {
namespace {

TEST(OwnerOnlyFileSecureStore, AFolderInASecretsPlaceReadsAsDamageAndIsReplacedOrRemoved) {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    const auto service = temporary.path() / "svc";
    // Puts a folder with content where a secret's file belongs. Neither a rename over it nor a
    // plain unlink or rmdir can clear that, so the store has to remove the whole tree.
    const auto blocked = [&](const char* name) {
        std::filesystem::create_directories(service / name / "inner");
        std::ofstream(service / name / "inner" / "file") << "x";
    };

    blocked("connection.identity");
    // Empty bytes and not nullopt, since nullopt means there is no item. The difference lets
    // `record` report damage below instead of absence.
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
    const SecretFileFolder files(temporary.path());
    const auto items = SecretItems::standard("svc", SecretProtection::ownerPresence(true), &context, files);
    ASSERT_TRUE(items.write(Bytes{4}, "checked").has_value());
    EXPECT_EQ(items.read("checked").value(), Bytes{4});

    // The service folder now also holds connection.identity and checked, so this covers plain
    // files and a blocked place together. The folder itself must remain, as is_empty throws on a
    // missing path.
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
            // flock belongs to the open file description, not to the process, so this lock also
            // holds against the store opening the same file within this test. It lasts until
            // `writer` is closed.
            ASSERT_EQ(::flock(writer, LOCK_EX), 0);
        }
    };
    // Temporaries are named with a dot, the secret's file name, another dot and six letters or
    // digits. `.not-ours` lacks that ending, so the store must leave it alone even when it removes
    // everything.
    plant(".connection.identity.Ab12Cd", false);
    plant(".other.Zz0099", false);
    plant(".connection.identity.Xy78Wv", true);
    plant(".not-ours", false);

    // The sweep is part of construction, so the checks follow with no operation in between. Age
    // plays no part: these files are brand new, and only the lock spares the third.
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    EXPECT_FALSE(std::filesystem::exists(service / ".connection.identity.Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(service / ".other.Zz0099"));
    EXPECT_TRUE(std::filesystem::exists(service / ".connection.identity.Xy78Wv"));
    ::close(writer);

    awaitResult(store.setSecret(Bytes{1}, SecretKey{"k"}));
    // With the lock gone after the close above, the third temporary has to go together with the
    // stored secret.
    awaitResult(store.removeAllSecrets());
    EXPECT_FALSE(std::filesystem::exists(service / ".connection.identity.Xy78Wv"));
    EXPECT_FALSE(std::filesystem::exists(service / "k"));
    EXPECT_TRUE(std::filesystem::exists(service / ".not-ours")) << "no name the store gives";
}

TEST(OwnerOnlyFileSecureStore, WithoutFreeDescriptorsOperationsFailAndTheSecretStaysAsItWas) {
    testing::TemporaryFolder temporary;
    OwnerOnlyFileSecureStore store("svc", temporary.path());
    awaitResult(store.setSecret(Bytes(32, 9), SecretKey::connectionIdentity()));

    // Comes after the store is open and the secret written, as both need descriptors. From here on
    // opening a file fails with EMFILE, which must reach the caller as that number.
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
    // Has to come before the checks below, because reading the secret and listing the folder need
    // descriptors themselves.
    exhaustion.release();
    EXPECT_EQ(awaitResult(store.secret(SecretKey::connectionIdentity())), Bytes(32, 9));
    // The iterator skips "." and ".." but lists other dot files, so a leftover temporary would
    // raise the count above the one secret.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temporary.path() / "svc")) {
        ++entries;
    }
    EXPECT_EQ(entries, 1U) << "no temporary file was left";
}

} // namespace
} // namespace ov
