/*
 * Puts the document shared by the settings, peer record and approval stores through failed reads,
 * damage and interrupted writes. One distinction runs through the tests: a document that cannot be
 * read for the moment is left untouched and writes to it fail, while one that can never be read is
 * moved to a ".damaged" name and a new one is begun. Some tests go through the three stores,
 * others use PreferencesDomain directly, whose setObject reports both a failure and what was kept
 * aside. Results are judged by the files on disk, the returned outcomes and the storage log.
 */
#include "platform/DescriptorExhaustion.h"
#include "platform/store/StoreTestSupport.h"

#include "platform/store/JsonDocumentFile.h"
#include "platform/store/PreferencesDomain.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "platform/store/JsonDocumentPeerRecordStore.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "ports/store/PeerRecordStoreContract.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::json_document_file_test {
namespace {

using testing::awaitResult;
using testing::PreferencesFixture;

// A file that cannot be opened reads as empty text, so a comparison with expected content fails
// instead of throwing.
std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The suffix is appended to the whole file name and replaces no extension, so "x.json" becomes
// "x.json.damaged".
std::filesystem::path asideOf(const std::filesystem::path& file) {
    auto aside = file;
    aside += ".damaged";
    return aside;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

/// The three stores of one suite, opened as a new process opens them.
struct Stores {
    // Members are initialised in the order they are declared, so the settings store, which
    // migrates the document on opening, comes before the other two.
    explicit Stores(PreferencesFixture& fixture)
        : settings(fixture.suite, SettingsMigrator::standard(), fixture.log, fixture.folder),
          peers(fixture.suite, fixture.log, fixture.folder), approvals(fixture.suite, fixture.log, fixture.folder) {}
    JsonDocumentSettingsStore settings;
    JsonDocumentPeerRecordStore peers;
    JsonDocumentFilesApprovalStore approvals;
};

// Fills a document, then opens new stores while no descriptor is free: reads come back empty and
// writes fail. Once descriptors are released, the same stores must find the old content, which
// shows that the empty reading was not remembered as the truth.
TEST(JsonDocumentFile, AReadThatFailsForWantOfDescriptorsIsRetriedAndNeverOverwritesTheDocument) {
    PreferencesFixture fixture;
    const auto peer = *InstallationID::fromString("A0000000-0000-4000-8000-000000000001");
    const FilesApproval studio{*PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0xFB)), "Studio"};
    ApplicationState state;
    state.hasOfferedSmoothnessShare = true;
    // Holds a random value only until the stored id is assigned inside the block; it must outlive
    // the first stores to be compared at the end.
    InstallationID id = InstallationID::random();
    {
        Stores first(fixture);
        id = awaitResult(first.settings.installationID());
        awaitResult(first.settings.setApplicationState(state));
        awaitResult(first.peers.save(testing::fullPeerRecord(peer)));
        awaitResult(first.approvals.setApprovals({studio}));
    }
    const auto before = textOf(fixture.file());
    // The inode is noted besides the text, as a document replaced by renaming a new file over it
    // would have another inode even with identical bytes.
    struct stat original {};
    ASSERT_EQ(::stat(fixture.file().c_str(), &original), 0);
    fixture.log.clear();

    testing::DescriptorExhaustion exhaustion;
    // Without a real shortage the checks below would prove nothing, so the test stops here.
    ASSERT_TRUE(exhaustion.active());
    Stores stores(fixture);  // the document is read for the first time now, and cannot be
    EXPECT_EQ(awaitResult(stores.peers.record(peer)), std::nullopt);
    EXPECT_TRUE(awaitResult(stores.approvals.approvals()).empty());
    // These two calls would do the most harm if the unreadable document were taken for an empty
    // one: written back, it would hold neither approvals, peer nor installation id.
    awaitResult(stores.approvals.setApprovals({}));
    awaitResult(stores.peers.removeRecord(peer));
    // An id is still handed out without a readable document. It is compared with the stored one
    // further down.
    const auto interim = awaitResult(stores.settings.installationID());
    // Released before the checks, because textOf needs a descriptor itself and would otherwise
    // return empty text.
    exhaustion.release();

    struct stat after {};
    ASSERT_EQ(::stat(fixture.file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, original.st_ino) << "the document was never replaced";
    EXPECT_EQ(textOf(fixture.file()), before);
    EXPECT_FALSE(std::filesystem::exists(asideOf(fixture.file()))) << "a read failure is not damage";
    std::size_t failedWrites = 0;
    for (const auto& entry : fixture.storageEntries()) {
        EXPECT_FALSE(contains(entry.message, "damaged")) << entry.message;
        // The message has to carry the path and the system's own reason, here the text for the
        // process limit on open files.
        if (entry.level == LogLevel::error &&
            contains(entry.message, "The preferences cannot be written, as the document cannot be read: " +
                                        fixture.file().string() + ": Too many open files")) {
            ++failedWrites;
        }
    }
    EXPECT_EQ(failedWrites, 3U) << "each write during the shortage failed with the file and the reason";

    // Descriptors are free again: the same stores read everything as it was.
    EXPECT_EQ(awaitResult(stores.peers.record(peer)), testing::fullPeerRecord(peer));
    EXPECT_EQ(awaitResult(stores.approvals.approvals()), std::vector<FilesApproval>{studio});
    // The same settings store that gave the interim id now gives the stored one, so the interim id
    // was neither saved nor held on to.
    EXPECT_EQ(awaitResult(stores.settings.installationID()), id);
    EXPECT_NE(interim, id);
    EXPECT_EQ(awaitResult(stores.settings.applicationState()), state);

    // And a write now changes only what it changes.
    awaitResult(stores.approvals.setApprovals({}));
    const auto disk = fixture.onDisk();
    EXPECT_EQ(disk["installationID"], id.uuidString());
    // The removal that failed during the shortage is not made up for later: the record is still
    // there after a write that succeeds.
    EXPECT_TRUE(disk.contains("peer." + peer.uuidString()));
    EXPECT_EQ(disk["settingsSchemaVersion"], 5);
}

TEST(JsonDocumentFile, EachDamageIsKeptAsideWithAnErrorNamingTheFileAndTheFault) {
    // Nested about as deep as the document that crashed every start.
    const auto deep = "{\"setting.app.deep\": " + std::string(17'000, '[') + std::string(17'000, ']') + "}";
    struct Case {
        const char* what;
        std::string text;
        const char* fault;
    };
    // Only the start of each fault is compared, so the parser's wording after it is free. The
    // first text has 8 characters, hence the error at column 9, where the input ends. The list and
    // the deep document are both valid JSON and are refused for their shape alone: one has no
    // object at the top, the other holds 17,000 nested arrays.
    const Case cases[] = {
        {"cut short", "{\"a\": 1,", "it is not JSON: parse error at line 1, column 9"},
        {"not UTF-8", "{\"a\": \"\xff\"}", "it is not JSON: parse error"},
        {"a list", "[1, 2]", "it is not a JSON object"},
        {"nested too deep", deep, "it nests deeper than 64 levels"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // A new fixture for each case, since a ".damaged" file from the case before would change
        // the name the next one gets.
        PreferencesFixture fixture;
        fixture.plantText(item.text);
        {
            // The settings store reads the document as it opens, and migrates what it finds.
            Stores stores(fixture);
            EXPECT_TRUE(awaitResult(stores.peers.allRecords()).empty());
        }
        EXPECT_EQ(textOf(asideOf(fixture.file())), item.text);
        // The new document holds just what the migration writes on opening. There is no
        // installation id in it, as none was asked for.
        EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"settingsSchemaVersion", 5}}));
        std::vector<LogEntry> errors;
        for (auto& entry : fixture.storageEntries()) {
            if (entry.level == LogLevel::error) {
                errors.push_back(std::move(entry));
            }
        }
        // One error in all, though three stores were opened on the damaged document.
        ASSERT_EQ(errors.size(), 1U);
        const auto& message = errors[0].message;
        EXPECT_TRUE(message.starts_with("The preferences document " + fixture.file().string() + " is damaged: " +
                                        item.fault))
            << message;
        EXPECT_TRUE(message.ends_with(". It is kept as " + asideOf(fixture.file()).string() +
                                      "; settings, peer records and approvals start afresh"))
            << message;
    }
}

TEST(JsonDocumentFile, NestingUpToTheLimitIsADocumentBeyondItDamage) {
    // The outer object counts as a level, so there is one pair of brackets fewer than levels: 64
    // levels are the object and 63 arrays, 65 are the object and 64 arrays.
    const auto nestedDocument = [](int levels) {
        return "{\"k\": " + std::string(static_cast<std::size_t>(levels - 1), '[') +
               std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
    };
    PreferencesFixture fixture;
    fixture.plantText(nestedDocument(stored::maximumNestingDepth));
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    EXPECT_EQ(domain.storedValue("k").kind, StoredSettingValueReading::Kind::value);
    // The file changes under a domain that is already open, and its next read has to notice.
    fixture.plantText(nestedDocument(stored::maximumNestingDepth + 1));
    // To a reader a damaged document looks like one without the value. The fault itself is
    // reported by the write that follows, in keptAside.
    EXPECT_EQ(domain.storedValue("k").kind, StoredSettingValueReading::Kind::absent);
    const auto outcome = domain.defaults->setObject("b", 1);
    // Keeping damage aside does not count as a failure: the write goes through and reports both
    // facts separately.
    EXPECT_EQ(outcome.failure, std::nullopt);
    ASSERT_TRUE(outcome.keptAside.has_value());
    EXPECT_TRUE(contains(*outcome.keptAside, "it nests deeper than 64 levels")) << *outcome.keptAside;
}

TEST(JsonDocumentFile, AFolderOrAnOversizedFileInTheDocumentsPlaceIsKeptAsideOnceAndLaterWritesLand) {
    // Neither can ever be read as a document: the same road as damage, or every later setting,
    // approval and peer would be lost for the rest of the run.
    struct Case {
        const char* what;
        // Each case plants its own obstacle and knows how to recognise it afterwards, by the file
        // inside the folder or by the size.
        void (*plant)(const std::filesystem::path& file);
        bool (*isKept)(const std::filesystem::path& aside);
        const char* fault;
    };
    // One byte over the limit, 16,777,217 in all. Being constexpr, it can be used in the lambdas
    // below without a capture, which would stop them from converting to function pointers.
    constexpr std::uintmax_t oversized = 16 * 1024 * 1024 + 1;
    const Case cases[] = {
        {"a folder",
         [](const std::filesystem::path& file) {
             std::filesystem::create_directories(file);
             std::ofstream(file / "inside") << "kept";
         },
         [](const std::filesystem::path& aside) { return textOf(aside / "inside") == "kept"; }, "it is a folder"},
        {"larger than any settings document",
         [](const std::filesystem::path& file) {
             std::ofstream(file) << "{\"a\": 1}";
             std::filesystem::resize_file(file, oversized); // sparse: no disk spent
         },
         [](const std::filesystem::path& aside) { return std::filesystem::file_size(aside) == oversized; },
         "it is larger than 16 MiB"},
    };
    const auto peer = *InstallationID::fromString("A0000000-0000-4000-8000-000000000001");
    const FilesApproval studio{*PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 0xFB)), "Studio"};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PreferencesFixture fixture;
        // An output stream creates no missing folders, so the parent must exist before the
        // oversized file is planted.
        std::filesystem::create_directories(fixture.folder);
        item.plant(fixture.file());
        {
            const PreferencesDomain domain(fixture.suite, fixture.folder);
            EXPECT_EQ(domain.storedValue("a").kind, StoredSettingValueReading::Kind::absent);
            // No read failure is reported, unlike in a shortage of descriptors. That difference is
            // what lets the following writes proceed.
            EXPECT_EQ(domain.defaults->readFailure(), std::nullopt);
        }
        ApplicationState state;
        state.hasOfferedSmoothnessShare = true;
        {
            // The writes come from three separate stores, and all of them have to end up in the
            // one new document.
            Stores stores(fixture);
            awaitResult(stores.approvals.setApprovals({studio}));
            awaitResult(stores.peers.save(testing::fullPeerRecord(peer)));
            awaitResult(stores.settings.setApplicationState(state));
        }
        EXPECT_TRUE(item.isKept(asideOf(fixture.file())));
        // In the folder case this path was a directory before, so its being a regular file shows
        // that the obstacle was moved and a document written.
        ASSERT_TRUE(std::filesystem::is_regular_file(fixture.file()));
        const auto disk = fixture.onDisk();
        EXPECT_EQ(disk["settingsSchemaVersion"], 5);
        EXPECT_TRUE(disk.contains("peer." + peer.uuidString()));

        Stores reopened(fixture);
        EXPECT_EQ(awaitResult(reopened.approvals.approvals()), std::vector<FilesApproval>{studio});
        EXPECT_EQ(awaitResult(reopened.peers.record(peer)), testing::fullPeerRecord(peer));
        EXPECT_EQ(awaitResult(reopened.settings.applicationState()), state);
        std::vector<std::string> errors;
        for (const auto& entry : fixture.storageEntries()) {
            if (entry.level == LogLevel::error) {
                errors.push_back(entry.message);
            }
        }
        // The log covers both openings of the stores, so the second one must have found nothing to
        // complain about.
        ASSERT_EQ(errors.size(), 1U) << "told once, and no write failed";
        EXPECT_EQ(errors[0], "The preferences document " + fixture.file().string() + " is damaged: " + item.fault +
                                 ". It is kept as " + asideOf(fixture.file()).string() +
                                 "; settings, peer records and approvals start afresh");
    }
}

TEST(JsonDocumentFile, DamageKeptAsideEarlierInAnotherFormDoesNotBlockTheNext) {
    // A folder kept aside once holds the name a damaged file would take, and a file kept aside
    // holds it against a folder: the new damage goes beside them, and the earlier one stays.
    struct Case {
        const char* what;
        void (*plantEarlier)(const std::filesystem::path& aside);
        bool documentIsFolder;
    };
    const Case cases[] = {
        {"a damaged file after a folder",
         [](const std::filesystem::path& aside) {
             std::filesystem::create_directories(aside);
             std::ofstream(aside / "inside") << "earlier";
         },
         false},
        {"a folder after a damaged file", [](const std::filesystem::path& aside) { std::ofstream(aside) << "earlier"; },
         true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        PreferencesFixture fixture;
        std::filesystem::create_directories(fixture.folder);
        item.plantEarlier(asideOf(fixture.file()));
        if (item.documentIsFolder) {
            // Creates the document's path as a folder with another folder inside, so it is not
            // empty when it has to be moved.
            std::filesystem::create_directories(fixture.file() / "inside");
        } else {
            fixture.plantText("{\"a\": ");
        }
        const PreferencesDomain domain(fixture.suite, fixture.folder);
        const auto outcome = domain.defaults->setObject("a", 1);
        EXPECT_EQ(outcome.failure, std::nullopt);
        // The plain ".damaged" name counts as the first, so the next free one ends in 2.
        auto next = fixture.file();
        next += ".damaged.2";
        ASSERT_TRUE(outcome.keptAside.has_value());
        EXPECT_TRUE(outcome.keptAside->ends_with(". It is kept as " + next.string() +
                                                 "; settings, peer records and approvals start afresh"))
            << *outcome.keptAside;
        EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"a", 1}}));
        // The kind of the entry tells which damage took the new name: a folder only where the
        // document was the folder, with the earlier remains being of the other kind.
        EXPECT_EQ(std::filesystem::is_directory(next), item.documentIsFolder);
        EXPECT_TRUE(std::filesystem::exists(asideOf(fixture.file())));
        // The first write left a good document, so the second has nothing to keep aside.
        EXPECT_EQ(domain.defaults->setObject("a", 2).keptAside, std::nullopt) << "once";
    }
}

TEST(JsonDocumentFile, OpeningRemovesItsOwnTemporaryFilesThatACrashLeftBehind) {
    PreferencesFixture fixture;
    std::filesystem::create_directories(fixture.folder);
    // A temporary is named with a dot, the document's file name, another dot and six letters or
    // digits. The cases to be left alone miss this narrowly: five characters, an underscore as the
    // sixth, the seven letters of "damaged", another document's name, and no leading dot.
    const auto own = "." + fixture.file().filename().string();
    struct Case {
        std::string name;
        /// Held under the lock a write at work holds, as by a writer in another process.
        bool beingWritten;
        bool removed;
    };
    // Every write the program was killed in left its temporary a moment ago: the next start
    // takes them all, however young, and leaves only a write still at work.
    const Case cases[] = {
        {own + ".Ab12Cd", false, true},
        {own + ".Zz0099", false, true},
        {own + ".Xy78Wv", true, false},
        {own + ".Ab12C", false, false},
        {own + ".Ab12C_", false, false},
        {own + ".damaged", false, false},
        {".app.orvane.Orvane.other.json.Ab12Cd", false, false},
        {fixture.file().filename().string() + ".Ab12Cd", false, false},
    };
    std::vector<int> writers;
    for (const auto& item : cases) {
        std::ofstream(fixture.folder / item.name) << "{\"secret\": 1}";
        if (item.beingWritten) {
            const int fd = ::open((fixture.folder / item.name).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // A flock lock belongs to the open file description, not to the process. It therefore
            // conflicts with a lock tried through another open() even in this same process, which
            // lets the test play the other writer.
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            // Kept open until the domain has been opened, as closing the descriptor would give up
            // the lock.
            writers.push_back(fd);
        }
    }
    // Opening alone does the tidying; nothing else is called before the files are checked.
    const PreferencesDomain domain(fixture.suite, fixture.folder);
    for (const auto& item : cases) {
        EXPECT_EQ(std::filesystem::exists(fixture.folder / item.name), !item.removed) << item.name;
    }
    for (const int fd : writers) {
        ::close(fd);
    }
    // The store's own writes still go through, and leave no temporary behind.
    ASSERT_EQ(domain.defaults->setObject("a", 1).failure, std::nullopt);
    EXPECT_EQ(fixture.onDisk(), (nlohmann::json{{"a", 1}}));
    // The near misses are still in the folder, so isTemporaryName has to refuse them too. The file
    // that was locked is excused by name, since it was rightly left at opening.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.folder)) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == cases[2].name || !privateFiles::isTemporaryName(name, fixture.file().filename().string()))
            << name;
    }
}

} // namespace
} // namespace ov::json_document_file_test
