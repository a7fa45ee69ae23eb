/*
 * Builds small archives on disk, some of them hostile, and holds the signature check and the
 * unpacker to what they accept and refuse. Both report success as an empty optional and a refusal
 * as a text, so the tests compare with std::nullopt or look for a phrase in the reason. Tests that
 * need a realistic archive start from the entries of a valid program and append the entries under
 * test. An unpack that is refused can leave earlier entries behind, so a test that unpacks
 * repeatedly empties the "into" folder in between.
 */
#include "updates/engine/ArchiveSignature.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/support/TestArchives.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ov::archive_checks_test {
namespace {

namespace fs = std::filesystem;
using namespace updates;
using updates::testing::ArchiveEntry;
using K = ArchiveEntry::Kind;

// GoogleTest makes a new fixture object for each test, so no test sees another's folder contents
// or relies on another's key. The process id in the folder name keeps test processes that run side
// by side apart.
class ArchiveChecks : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("archive-checks-" + std::to_string(::getpid()));
        // A process id can come round again, so what a run that ended before TearDown left under
        // this name is cleared first.
        fs::remove_all(folder);
        fs::create_directories(folder / "into");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    updates::testing::SigningKey key;
};

// Base64 turns 32 bytes into 44 characters, the last of them a single "=". The same 44 characters
// with two "=" hold 31 bytes and with none hold 33, so the length of the text alone cannot tell a
// good key; the decoded bytes have to be counted.
TEST_F(ArchiveChecks, KeysMustBeBase64OfThirtyTwoBytes) {
    EXPECT_TRUE(ArchiveSignature::key(key.publicBase64()));
    struct Case {
        std::string text;
        std::string reason;
    };
    for (const auto& [text, reason] : std::vector<Case>{
             {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", "has 31 bytes, not 32"},
             {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "has 33 bytes, not 32"},
             {"not base64!", "not base64"},
             {"", "has 0 bytes"},
         }) {
        const auto made = ArchiveSignature::key(text);
        ASSERT_FALSE(made) << text;
        EXPECT_NE(made.error().find(reason), std::string::npos) << made.error();
    }
}

// One valid pair of archive and signature is made first and must pass. Each later check then
// spoils a single part of it, so a refusal can only come from that part.
TEST_F(ArchiveChecks, OnlyTheUntouchedArchiveWithItsOwnSignatureByTheKeyPasses) {
    const auto archive = folder / "a.tar.gz";
    updates::testing::writeArchive(archive, updates::testing::programEntries(*AppVersion::parse("0.1.1", "2"), "k"));
    const auto signature = key.sign(archive);
    EXPECT_EQ(ArchiveSignature::check(archive, signature, key.publicKey()), std::nullopt);

    auto bytes = updates::testing::readFile(archive);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // Flipping one bit keeps the size the same, so only a check over the content can notice. The
    // changed copy stays in memory and goes through the form of check that takes bytes; the file
    // on disk is untouched for the checks below.
    data[data.size() / 2] ^= 0x01;
    EXPECT_NE(ArchiveSignature::check(data, signature, key.publicKey()), std::nullopt) << "one byte of the archive";

    auto changed = signature;
    // Swapping in "A" or "B" always changes the character yet stays within the base64 alphabet.
    // The signature still decodes, to the same length, and has to fail as a signature rather than
    // as malformed text.
    changed[5] = changed[5] == 'A' ? 'B' : 'A';
    EXPECT_NE(ArchiveSignature::check(archive, changed, key.publicKey()), std::nullopt) << "one byte of the signature";

    updates::testing::SigningKey other;
    EXPECT_NE(ArchiveSignature::check(archive, signature, other.publicKey()), std::nullopt) << "another key";
    EXPECT_EQ(ArchiveSignature::check(archive, "", key.publicKey()), "the archive carries no signature");
    EXPECT_NE(ArchiveSignature::check(archive, "c2hvcnQ=", key.publicKey()), std::nullopt) << "a short signature";
    // An archive that cannot be read has to come back as a refusal, like a bad signature, and not
    // as a pass.
    EXPECT_NE(ArchiveSignature::check(folder / "missing", signature, key.publicKey()), std::nullopt);
}

TEST_F(ArchiveChecks, AnArchiveThatStaysInsideItsFolderUnpacksWithItsModes) {
    const auto archive = folder / "good.tar.gz";
    auto entries = updates::testing::programEntries(*AppVersion::parse("0.1.1", "2"), "k");
    entries.push_back({"share/orvane/link", K::symlink, "../orvane/orvane-manifest.json"});
    // A hard link's target is read from the top of the archive, not from the link's own folder:
    // "bin/orvane" here is into/bin/orvane, although the link lies in share/orvane. A symbolic
    // link's target, as in the entry above, starts at the folder that holds the link.
    entries.push_back({"share/orvane/hard", K::hardlink, "bin/orvane"});
    // The "." steps drop out of the path, so this entry is looked for at into/bin/setuid below.
    entries.push_back({"./bin/./setuid", K::file, "x", 04755});
    updates::testing::writeArchive(archive, entries);
    ASSERT_EQ(ArchiveUnpacker{}.unpack(archive, folder / "into"), std::nullopt);
    EXPECT_TRUE(fs::status(folder / "into/bin/orvane").permissions() ==
                (fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                 fs::perms::others_exec));
    EXPECT_TRUE(fs::is_symlink(folder / "into/share/orvane/link"));
    EXPECT_EQ(updates::testing::readFile(folder / "into/share/orvane/hard"), "#!/bin/sh\necho orvane\n");
    EXPECT_FALSE((fs::status(folder / "into/bin/setuid").permissions() & fs::perms::set_uid) == fs::perms::set_uid)
        << "set-user bits are never restored";
}

// Unpacking takes away the write bits of group and others (022) and the set-user, set-group and
// sticky bits (07000), and adds nothing. So 02775 loses 02000 and 020 and becomes 0755, 0666
// becomes 0644, and 0700 stays as it is instead of being widened to a common default.
TEST_F(ArchiveChecks, NoEntryUnpacksWritableByOthersOrSettingIds) {
    struct Case {
        const char* path;
        K kind;
        int mode;
        fs::perms unpacked;
    };
    constexpr auto p = [](int mode) { return static_cast<fs::perms>(mode); };
    const Case cases[] = {
        {"share/orvane/open.json", K::file, 0666, p(0644)},
        {"share/open", K::folder, 0777, p(0755)},
        {"bin/group", K::file, 0775, p(0755)},
        {"bin/setgid", K::file, 02775, p(0755)},
        {"bin/setuid", K::file, 04777, p(0755)},
        {"share/sticky", K::folder, 01777, p(0755)},
        {"bin/private", K::file, 0700, p(0700)},
    };
    const auto archive = folder / "modes.tar.gz";
    auto entries = updates::testing::programEntries(*AppVersion::parse("0.1.1", "2"), "k");
    for (const auto& item : cases) {
        entries.push_back({item.path, item.kind, item.kind == K::file ? "x" : "", item.mode});
    }
    updates::testing::writeArchive(archive, entries);
    ASSERT_EQ(ArchiveUnpacker{}.unpack(archive, folder / "into"), std::nullopt);
    for (const auto& item : cases) {
        // symlink_status does not follow links, so the mode compared is that of the entry itself.
        EXPECT_EQ(fs::symlink_status(folder / "into" / item.path).permissions(), item.unpacked) << item.path;
    }
}

TEST_F(ArchiveChecks, EntriesThatCouldWriteOutsideTheFolderRefuseTheWholeArchive) {
    struct Case {
        const char* name;
        ArchiveEntry entry;
        std::string reason;
    };
    // The steps are counted from where each target starts. "bin/up" starts in bin, so its first
    // ".." reaches the top of the folder and the second already leaves it. The hard link's
    // "../outside" would stay inside if read from bin, but it is read from the top and so climbs
    // out at once.
    for (const auto& c : std::vector<Case>{
             {"absolute path", {"/tmp/orvane-escape", K::file, "x"}, "has an absolute path"},
             {"dot-dot", {"bin/../../escape", K::file, "x"}, "climbs out with \"..\""},
             {"absolute link", {"bin/etc", K::symlink, "/etc"}, "outside the archive"},
             {"climbing link", {"bin/up", K::symlink, "../../.."}, "outside the archive"},
             {"hard link out", {"bin/hard", K::hardlink, "../outside"}, "climbs out"},
             {"absolute hard link", {"bin/hard", K::hardlink, "/etc/passwd"}, "absolute path"},
         }) {
        // Entries before the refused one may already be on disk, so every case gets an empty
        // folder; otherwise the checks for absent files could be answered by an earlier case.
        fs::remove_all(folder / "into");
        fs::create_directories(folder / "into");
        const auto archive = folder / "bad.tar.gz";
        auto entries = updates::testing::programEntries(*AppVersion::parse("0.1.1", "2"), "k");
        entries.push_back(c.entry);
        // This harmless entry comes last as a marker: if it exists afterwards, the unpacker
        // skipped the bad entry and carried on instead of stopping.
        entries.push_back({"after", K::file, "never written"});
        updates::testing::writeArchive(archive, entries);
        const auto refused = ArchiveUnpacker{}.unpack(archive, folder / "into");
        ASSERT_TRUE(refused) << c.name;
        EXPECT_NE(refused->find(c.reason), std::string::npos) << c.name << ": " << *refused;
        EXPECT_FALSE(fs::exists(folder / "into/after")) << c.name << ": nothing after the refused entry";
        EXPECT_FALSE(fs::exists("/tmp/orvane-escape"));
    }
}

TEST_F(ArchiveChecks, ALinkThenAFileThroughItIsRefused) {
    // A link inside the folder to the outside cannot be made, and a link that is fine cannot be
    // written through to reach past it.
    const auto archive = folder / "through.tar.gz";
    fs::create_directories(folder / "outside");
    // Order matters here: the link has to exist on disk before "link/file" is reached. Followed,
    // that path would create into/inside/file, which is the file checked for below.
    updates::testing::writeArchive(
        archive,
        {{"inside", K::folder, "", 0755}, {"link", K::symlink, "inside"}, {"link/file", K::file, "through the link"}});
    const auto refused = ArchiveUnpacker{}.unpack(archive, folder / "into");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(fs::exists(folder / "into/inside/file"));
}

TEST_F(ArchiveChecks, ALinkThatClimbsBackThroughAnotherLinkIsRefused) {
    // "share/here" leads to "share" itself, so "share/out" would lead above the folder although its
    // steps, read as folders, stay inside.
    const auto archive = folder / "back.tar.gz";
    auto entries = updates::testing::programEntries(*AppVersion::parse("0.1.1", "2"), "k");
    entries.push_back({"share/here", K::symlink, "."});
    // Read as plain folders, here/here goes two down and "../.." two up, which ends in share. On
    // disk both "here" steps stay in share, so the first ".." gives the top folder and the second
    // leaves it. A ".." is therefore refused once a named step has come before it, while leading
    // ones, as in "../x", can be counted.
    entries.push_back({"share/out", K::symlink, "here/here/../.."});
    updates::testing::writeArchive(archive, entries);
    const auto refused = ArchiveUnpacker{}.unpack(archive, folder / "into");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("after a step down"), std::string::npos) << *refused;
    EXPECT_FALSE(fs::is_symlink(folder / "into/share/out"));
}

TEST_F(ArchiveChecks, AHardLinkToASymbolicLinkIsRefusedInEveryForm) {
    // "a/l" leads to "x" beside "a", inside the folder; the same link one folder higher would lead
    // above it. Tar names the hard link's target; cpio only shares the inode.
    using updates::testing::ArchiveForm;
    struct Case {
        const char* name;
        ArchiveForm form;
        std::vector<ArchiveEntry> links;
    };
    // Both forms have to end in the same refusal, worded with the first link's path, although only
    // the tar entry names that path. For cpio the unpacker has to connect the two entries itself.
    for (const auto& c : std::vector<Case>{
             {"tar", ArchiveForm::tar, {{"a/l", K::symlink, "../x"}, {"l2", K::hardlink, "a/l"}}},
             {"cpio", ArchiveForm::cpio,
              {{"a/l", K::symlink, "../x", 0777, 42, 2}, {"l2", K::symlink, "../x", 0777, 42, 2}}},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "into");
        fs::create_directories(folder / "into");
        const auto archive = folder / "linked.archive";
        std::vector<ArchiveEntry> entries{{"a", K::folder, "", 0755}};
        entries.insert(entries.end(), c.links.begin(), c.links.end());
        entries.push_back({"after", K::file, "never written"});
        updates::testing::writeArchive(archive, entries, c.form);
        const auto refused = ArchiveUnpacker{}.unpack(archive, folder / "into");
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->find("names the symbolic link \"a/l\""), std::string::npos) << *refused;
        EXPECT_TRUE(fs::is_symlink(folder / "into/a/l")) << "the link inside was admitted";
        // The link's target does not exist, and exists() on the plain path would follow the link
        // and report nothing there even if l2 had been made. Asking with symlink_status looks at
        // the link itself.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "into/l2")));
        EXPECT_FALSE(fs::exists(folder / "into/after"));
    }
}

// The unpacker takes the entry limit first and the byte limit second. Each half sets one limit low
// enough to be hit and the other well out of reach: 1 entry against two with a megabyte allowed,
// then 4096 bytes against 5000 with ten entries allowed.
TEST_F(ArchiveChecks, TheBoundsOfEntriesAndBytesHold) {
    const auto archive = folder / "big.tar.gz";
    updates::testing::writeArchive(archive, {{"a", K::file, std::string(5000, 'a')}, {"b", K::file, "b"}});
    const ArchiveUnpacker fewEntries{1, 1 << 20};
    EXPECT_NE(fewEntries.unpack(archive, folder / "into")->find("more than 1 entries"), std::string::npos);
    fs::remove_all(folder / "into");
    fs::create_directories(folder / "into");
    const ArchiveUnpacker fewBytes{10, 4096};
    EXPECT_NE(fewBytes.unpack(archive, folder / "into")->find("more than 4096 bytes"), std::string::npos);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // unpacker opens the file.
    std::ofstream(folder / "junk.tar.gz") << "this is not an archive";
    EXPECT_TRUE(ArchiveUnpacker{}.unpack(folder / "junk.tar.gz", folder / "into"));
}

} // namespace
} // namespace ov::archive_checks_test
