/*
 * Checks an identity record kept in a folder that several accounts share: which folders and
 * records are accepted, what decodes, and what a claim leaves on disk. The tests work on real
 * temporary folders with real modes, links and owners, and call either the coroutine forms through
 * runOn or readNow and claimNow directly. A reading comes out as stored, absent or unusable with a
 * reason. A claim returns the identity that holds afterwards, which may be an earlier one than the
 * identity offered. Checks that depend on permissions or ownership take account of whether the
 * process runs as root.
 */
#include "platform/TemporaryFolder.h"
#include "platform/security/SharedIdentityFile.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <fstream>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::shared_identity_file_test {
namespace {

/// Runs `work` on `context`, where the file does its work too, and returns its reading.
SharedIdentityReading runOn(asio::io_context& context, asio::awaitable<SharedIdentityReading> work) {
    std::optional<SharedIdentityReading> result;
    asio::co_spawn(context, std::move(work), [&](std::exception_ptr, SharedIdentityReading reading) { result = reading; });
    // A context that has run out of work stays stopped, so without this a second call in the same
    // test would do nothing.
    context.restart();
    // Returns once the work is done and the handler has filled result, which is why the handler
    // may capture it by reference.
    context.run();
    return result.value();
}

// The installation is random on each call, so two identities with the same fill still differ. A
// test that compares must keep the value it claimed.
SharedIdentity identity(std::uint8_t fill) {
    return SharedIdentity{InstallationID::random(), ConnectionIdentitySeed{std::vector<std::uint8_t>(32, fill)}};
}

/// The group of this process: every account may give its own files to it.
std::string ownGroupName() {
    // Null when the group id has no entry in the group database.
    const struct group* own = ::getgrgid(::getegid());
    return own != nullptr ? own->gr_name : "root";
}

// The schema is spliced in as raw XML, so a case can change its type as well as its value. The
// note key is in each record built here, so the accepted cases also show that an extra key does no
// harm.
std::string record(std::string_view schema, std::string_view installation, std::string_view seed) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>schema</key>" + std::string(schema) + "\n<key>installation</key><string>" + std::string(installation) +
           "</string>\n<key>identitySeed</key><data>" + std::string(seed) + "</data>\n<key>note</key><string>x</string>\n"
           "</dict>\n</plist>\n";
}

void writeFile(const std::filesystem::path& path, std::string_view text, mode_t mode) {
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the mode changes. The mode is set by chmod because the umask could remove bits such
    // as group write when the file is created.
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct stat statusOf(const std::filesystem::path& path) {
    struct stat status {};
    // lstat does not follow links, so a link in the record's place would show up as a link.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

class SharedIdentityFileTest : public ::testing::Test {
protected:
    // Everyone may add files, but the sticky bit keeps accounts from removing or renaming one
    // another's. The tests start from this acceptable mode and depart from it.
    void SetUp() override { ASSERT_EQ(::chmod(folder().c_str(), 01777), 0); }
    const std::filesystem::path& folder() const { return temporary.path(); }
    std::filesystem::path recordPath() const { return file.recordPath(); }

    asio::io_context context;
    testing::TemporaryFolder temporary;
    // Built from the context's executor and the temporary folder's path, so both must be declared
    // before it.
    SharedIdentityFile file{context.get_executor(), folder(), "app.orvane.Orvane", ownGroupName()};
};

TEST_F(SharedIdentityFileTest, TheFirstClaimPublishesAHiddenOwnerOnlyWritableRecordAndLaterClaimsReadIt) {
    EXPECT_EQ(recordPath(), folder() / ".app.orvane.Orvane.identity.plist");
    EXPECT_EQ(runOn(context, file.read()), SharedIdentityReading::absent());

    const auto first = identity(7);
    EXPECT_EQ(runOn(context, file.claim(first)), SharedIdentityReading::stored(first));
    const auto status = statusOf(recordPath());
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The owner may write, the group may only read, and others get nothing. The mask drops the
    // file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_gid, ::getegid());
    EXPECT_LE(status.st_size, static_cast<off_t>(SharedIdentityFile::maximumBytes));

    const auto before = status.st_mtim;
    // Offers a different identity and gets the first one back: an existing valid record wins over
    // a later claim, and the unchanged modification time shows that it was not rewritten.
    EXPECT_EQ(runOn(context, file.claim(identity(9))), SharedIdentityReading::stored(first));
    EXPECT_EQ(runOn(context, file.read()), SharedIdentityReading::stored(first));
    EXPECT_EQ(statusOf(recordPath()).st_mtim.tv_nsec, before.tv_nsec);
    // No temporary file is left beside the record.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 1);
}

TEST_F(SharedIdentityFileTest, DecodingAcceptsOnlyWholeRecords) {
    const std::string uuid = "6B1F3C2A-0D4E-4F6A-9B8C-7D6E5F4A3B2C";
    const std::string seed32 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    struct Case {
        std::string name;
        std::string bytes;
        bool decodes;
    };
    // Schemas 1 and 2 both decode, so a record with a later number stays readable, while 0 and a
    // text value do not. The seed must have exactly 32 bytes, so 31 and 33 both fail, but white
    // space inside it is ignored.
    const std::vector<Case> cases = {
        {"schema 1", record("<integer>1</integer>", uuid, seed32), true},
        {"a later schema", record("<integer>2</integer>", uuid, seed32), true},
        {"seed broken into lines", record("<integer>1</integer>", uuid, "AAAAAAAAAAAAAAAAAAAAAA\n\tAAAAAAAAAAAAAAAAAAAAA="), true},
        {"schema 0", record("<integer>0</integer>", uuid, seed32), false},
        {"schema as text", record("<string>1</string>", uuid, seed32), false},
        {"31 seed bytes", record("<integer>1</integer>", uuid, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="), false},
        {"33 seed bytes", record("<integer>1</integer>", uuid, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), false},
        {"installation not a UUID", record("<integer>1</integer>", "display", seed32), false},
        {"not a property list", "schema=1", false},
        {"an array at the root", "<plist version=\"1.0\"><array/></plist>", false},
    };
    for (const auto& c : cases) {
        const auto decoded = SharedIdentityFile::decode(c.bytes);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
        if (decoded) {
            // The accepted cases carry the same installation and seed, so one pair of expectations
            // serves them all. The seed broken into lines must give the same bytes as the unbroken
            // one.
            EXPECT_EQ(decoded->installationID.uuidString(), uuid) << c.name;
            EXPECT_EQ(decoded->seed.bytes, std::vector<std::uint8_t>(32, 0)) << c.name;
        }
    }
    const auto original = identity(3);
    EXPECT_EQ(SharedIdentityFile::decode(*SharedIdentityFile::encode(original)), original);
}

TEST_F(SharedIdentityFileTest, FoldersAndRecordsThatOthersCouldChangeAreRefusedWithTheirReason) {
    struct Case {
        std::string name;
        // Runs after the folder has been given its acceptable mode, so each case departs from a
        // good state in one respect.
        std::function<void(const std::filesystem::path& folder, const std::filesystem::path& record)> arrange;
        std::string reason;
    };
    // The content is good, so a refusal of a record written with it comes from its mode or kind
    // and not from decoding.
    const auto valid = *SharedIdentityFile::encode(identity(1));
    const std::vector<Case> cases = {
        {"folder open to everyone without the sticky bit",
         [](const auto& folder, const auto&) { ::chmod(folder.c_str(), 0777); },
         "the shared folder lets every account replace the record"},
        {"group-writable record", [&](const auto&, const auto& record) { writeFile(record, valid, 0660); },
         "the record is writable by other accounts"},
        {"world-writable record", [&](const auto&, const auto& record) { writeFile(record, valid, 0646); },
         "the record is writable by other accounts"},
        {"a symbolic link in the record's place",
         [&](const auto& folder, const auto& record) {
             // The link's target would be accepted in the record's place, so the refusal is due to
             // the link alone.
             writeFile(folder / "elsewhere", valid, 0640);
             std::filesystem::create_symlink(folder / "elsewhere", record);
         },
         "the record cannot be opened: " + std::system_category().message(ELOOP)},
        {"a folder in the record's place", [](const auto&, const auto& record) { std::filesystem::create_directory(record); },
         "the record is not a regular file"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so nothing one case arranged can reach the next.
        testing::TemporaryFolder place;
        ASSERT_EQ(::chmod(place.path().c_str(), 01777), 0);
        SharedIdentityFile checked(context.get_executor(), place.path(), "suite", ownGroupName());
        c.arrange(place.path(), checked.recordPath());
        EXPECT_EQ(checked.readNow(), SharedIdentityReading::unusable(c.reason)) << c.name;
        // A claim meets the same refusal in the same words; it does not replace a record that
        // reading finds unusable.
        EXPECT_EQ(checked.claimNow(identity(2)), SharedIdentityReading::unusable(c.reason)) << c.name;
    }

    SharedIdentityFile missingFolder(context.get_executor(), folder() / "absent", "suite", ownGroupName());
    EXPECT_EQ(missingFolder.readNow(), SharedIdentityReading::absent()) << "no shared folder, nothing shared";
    // Reading takes a missing folder to mean that nothing is shared, but a claim needs a place to
    // create its record and does not make the folder itself.
    EXPECT_EQ(missingFolder.claimNow(identity(4)),
              SharedIdentityReading::unusable("the record could not be created: " + std::system_category().message(ENOENT)));
    // With mode 0 on the parent, an ordinary account cannot reach the folder inside it, which must
    // be reported as an error and not as absent. The mode is put back afterwards, since such an
    // account could not list or remove the tree otherwise.
    const auto unreachable = folder() / "closed";
    std::filesystem::create_directory(unreachable);
    std::filesystem::create_directory(unreachable / "shared");
    ::chmod(unreachable.c_str(), 0);
    SharedIdentityFile unreadableFolder(context.get_executor(), unreachable / "shared", "suite", ownGroupName());
    // Root passes these permission checks, so the expectation holds only for other accounts.
    if (::geteuid() != 0) {
        EXPECT_EQ(unreadableFolder.readNow(), SharedIdentityReading::unusable("the shared folder cannot be read: " +
                                                                              std::system_category().message(EACCES)));
    }
    ::chmod(unreachable.c_str(), 0700);
    // The link leads to a folder that would be accepted under its own path, so the link itself is
    // what is refused.
    std::filesystem::create_symlink(folder(), folder() / "link");
    SharedIdentityFile linkedFolder(context.get_executor(), folder() / "link", "suite", ownGroupName());
    EXPECT_EQ(linkedFolder.readNow(), SharedIdentityReading::unusable("the shared folder is not a folder"));
}

TEST_F(SharedIdentityFileTest, ADamagedRecordOfOnesOwnIsReplacedButAnotherAccountsIsNeverUsed) {
    writeFile(recordPath(), "not a record", 0640);
    // A damaged record that belongs to this account reads as absent, which lets the claim below
    // replace it.
    EXPECT_EQ(runOn(context, file.read()), SharedIdentityReading::absent());
    const auto mine = identity(5);
    EXPECT_EQ(runOn(context, file.claim(mine)), SharedIdentityReading::stored(mine));

    // One byte over the limit, 4,097 spaces.
    writeFile(recordPath(), std::string(SharedIdentityFile::maximumBytes + 1, ' '), 0640);
    EXPECT_EQ(runOn(context, file.read()), SharedIdentityReading::absent()) << "a record longer than 4,096 bytes is damaged";

    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the record to another account needs root";
    }
    // A group of -1 leaves the group as it is, so only the owner changes.
    ASSERT_EQ(::chown(recordPath().c_str(), 4242, static_cast<gid_t>(-1)), 0);
    // The same oversized bytes read as absent a moment ago. With another owner they are unusable,
    // so a claim will not overwrite them.
    EXPECT_EQ(runOn(context, file.read()), SharedIdentityReading::unusable("the record is damaged"));
    EXPECT_EQ(runOn(context, file.claim(identity(6))), SharedIdentityReading::unusable("the record is damaged"));
    EXPECT_EQ(statusOf(recordPath()).st_uid, 4242u) << "another account's record stays as it is";

    // A folder of another account is refused, even a sticky one.
    ASSERT_EQ(::chown(folder().c_str(), 4242, static_cast<gid_t>(-1)), 0);
    // The damaged record is still in place, yet the reason names the folder: its owner is checked
    // before the record.
    EXPECT_EQ(runOn(context, file.read()), SharedIdentityReading::unusable("the shared folder belongs to another account"));
}

TEST_F(SharedIdentityFileTest, AClaimWithoutTheSharingGroupPublishesNothing) {
    SharedIdentityFile withoutGroup(context.get_executor(), folder(), "suite", "orvane-no-such-group");
    EXPECT_EQ(withoutGroup.claimNow(identity(1)),
              SharedIdentityReading::unusable("the record could not be given to the orvane-no-such-group group"));
    // Neither a record nor a temporary file remains after the failed claim.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 0);
}

} // namespace
} // namespace ov::shared_identity_file_test
