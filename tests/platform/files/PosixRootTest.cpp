#include "platform/files/FileTreeTestSupport.h"
#include "platform/files/FileTreeErrors.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/PosixRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <system_error>

#include <unistd.h>

namespace ov::posix_root_test {
namespace {

using testing::entriesBelow;
using testing::inodeOf;
using testing::outcomeOf;
using testing::nameOf;
using testing::pathOf;
using testing::writeFile;
namespace fs = std::filesystem;

class PosixRootTest : public ::testing::Test {
protected:
    PosixRootTest() : top(folder.path() / "home"), root(top, std::nullopt) {
        fs::create_directories(top / "docs" / "inner");
        writeFile(top / "docs" / "a.txt", "four");
    }

    FileTreeLocation at(const std::vector<std::string>& names) const {
        return FileTreeLocation{FileTreeVolume::homeID, pathOf(names), inodeOf(top / fs::path(joined(names)))};
    }
    static std::string joined(const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) {
            text += (text.empty() ? "" : "/") + name;
        }
        return text;
    }
    FileTreeLocation topLocation() const { return FileTreeLocation{FileTreeVolume::homeID, FilePath(), 0}; }

    testing::TemporaryFolder folder;
    fs::path top;
    PosixRoot root;
};

// Each operation, with the location in the role the table names; the top with an item id is
// never meant, and a location below the top without one is `invalid` where it names the item to
// act on and `moved` where it names a folder to act in.
TEST_F(PosixRootTest, LocationsWithoutTheirItemIdAreRefusedByRole) {
    const auto topWithId = FileTreeLocation{1, FilePath(), 5};
    const auto docsWithoutId = FileTreeLocation{1, pathOf({"docs"}), 0};
    const auto fileWithoutId = FileTreeLocation{1, pathOf({"docs", "a.txt"}), 0};
    const auto docs = at({"docs"});
    const auto file = at({"docs", "a.txt"});
    const auto name = nameOf("n");
    const PosixRoot::Remove never = [](const PosixRoot::TrashItem&) { FAIL() << "nothing to trash"; };

    struct Case {
        const char* what;
        std::function<void()> operation;
        FileRequestOutcome expected;
    };
    const std::vector<Case> cases{
        {"list top with id", [&] { root.list(topWithId); }, FileRequestOutcome::invalid},
        {"stat top with id", [&] { root.stat(topWithId); }, FileRequestOutcome::invalid},
        {"read top with id", [&] { root.openForReading(topWithId, {}); }, FileRequestOutcome::invalid},
        {"upload into top with id", [&] { root.beginUpload(topWithId, name, 0, 0, std::nullopt); }, FileRequestOutcome::invalid},
        {"folder in top with id", [&] { root.makeFolder(topWithId, name); }, FileRequestOutcome::invalid},
        {"rename top with id", [&] { root.rename(topWithId, docs, name); }, FileRequestOutcome::invalid},
        {"rename into top with id", [&] { root.rename(file, topWithId, name); }, FileRequestOutcome::invalid},
        {"trash top with id", [&] { root.trash(topWithId, std::nullopt, never); }, FileRequestOutcome::invalid},
        {"stat without id", [&] { root.stat(fileWithoutId); }, FileRequestOutcome::invalid},
        {"read without id", [&] { root.openForReading(fileWithoutId, {}); }, FileRequestOutcome::invalid},
        {"rename without id", [&] { root.rename(fileWithoutId, docs, name); }, FileRequestOutcome::invalid},
        {"trash without id", [&] { root.trash(fileWithoutId, std::nullopt, never); }, FileRequestOutcome::invalid},
        {"list without id", [&] { root.list(docsWithoutId); }, FileRequestOutcome::moved},
        {"folder without id", [&] { root.makeFolder(docsWithoutId, name); }, FileRequestOutcome::moved},
        {"upload without id", [&] { root.beginUpload(docsWithoutId, name, 0, 0, std::nullopt); }, FileRequestOutcome::moved},
        {"rename into without id", [&] { root.rename(file, docsWithoutId, name); }, FileRequestOutcome::moved},
        {"rename the top", [&] { root.rename(topLocation(), docs, name); }, FileRequestOutcome::invalid},
        {"trash the top", [&] { root.trash(topLocation(), std::nullopt, never); }, FileRequestOutcome::invalid},
        {"read the top", [&] { root.openForReading(topLocation(), {}); }, FileRequestOutcome::invalid},
        {"read a folder", [&] { root.openForReading(docs, root.stat(docs).version); }, FileRequestOutcome::invalid},
        {"missing name", [&] { root.list(FileTreeLocation{1, pathOf({"nowhere"}), 9}); }, FileRequestOutcome::notFound},
        {"file as folder", [&] { root.list(FileTreeLocation{1, pathOf({"docs", "a.txt", "x"}), 9}); }, FileRequestOutcome::notFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf(c.operation), c.expected) << c.what;
    }
    EXPECT_EQ(entriesBelow(top), (std::vector<std::string>{"docs", "docs/a.txt", "docs/inner"})) << "nothing changed";
}

TEST_F(PosixRootTest, SymbolicLinksAreNeverFollowedBelowTheTop) {
    fs::create_directories(folder.path() / "outside");
    writeFile(folder.path() / "outside" / "secret", "s");
    fs::create_directory_symlink(folder.path() / "outside", top / "escape");
    fs::create_directory_symlink(top / "docs", top / "docs" / "inner" / "loop");
    fs::create_symlink(top / "docs" / "a.txt", top / "docs" / "alias");

    const auto escape = FileTreeLocation{1, pathOf({"escape"}), inodeOf(folder.path() / "outside")};
    EXPECT_EQ(outcomeOf([&] { root.list(escape); }), FileRequestOutcome::notFound);
    const auto throughLink = FileTreeLocation{1, pathOf({"escape", "secret"}), inodeOf(folder.path() / "outside" / "secret")};
    EXPECT_EQ(outcomeOf([&] { root.stat(throughLink); }), FileRequestOutcome::notFound);
    EXPECT_EQ(outcomeOf([&] { root.openForReading(throughLink, {}); }), FileRequestOutcome::notFound);
    EXPECT_EQ(outcomeOf([&] { root.list(FileTreeLocation{1, pathOf({"docs", "inner", "loop"}), inodeOf(top / "docs")}); }),
              FileRequestOutcome::notFound);
    EXPECT_EQ(outcomeOf([&] { root.stat(FileTreeLocation{1, pathOf({"docs", "alias"}), inodeOf(top / "docs" / "alias")}); }),
              FileRequestOutcome::notFound);
    EXPECT_EQ(outcomeOf([&] { root.openForReading(FileTreeLocation{1, pathOf({"docs", "alias"}), inodeOf(top / "docs" / "a.txt")}, {}); }),
              FileRequestOutcome::notFound)
        << "a link to a shared file is not opened either";

    std::vector<std::string> listed;
    for (const auto& item : root.list(at({"docs"}))) {
        listed.push_back(item.name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "inner"}));
}

TEST_F(PosixRootTest, ListingIsSortedByBytesMarksHiddenNamesAndLeavesOutWhatCannotBeShared) {
    const auto docs = top / "docs";
    for (const auto* name : {"b", "B", ".hidden", "a b", "\xC3\xA9t\xC3\xA9", "Z"}) {
        writeFile(docs / name, "x");
    }
    writeFile(docs / std::string("bad\xFF\xFEname"), "not text");
    ASSERT_EQ(::mkfifo((docs / "pipe").c_str(), 0600), 0);

    const auto items = root.list(at({"docs"}));
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item.name);
        EXPECT_EQ(item.isHidden, item.name.front() == '.') << item.name;
        EXPECT_EQ(item.id, inodeOf(docs / item.name)) << item.name;
        EXPECT_EQ(item.isFolder, item.name == "inner") << item.name;
        EXPECT_EQ(item.size.has_value(), !item.isFolder) << item.name;
        EXPECT_EQ(item.version.size(), 24u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B", "Z", "a b", "a.txt", "b", "inner", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(items[4].size, 4u);
}

// The item's times, size and version against what `stat` reports for the same file.
TEST_F(PosixRootTest, ItemTimesSizeAndVersionMatchTheFileStatus) {
    if (!testing::hasTool("stat")) {
        GTEST_SKIP() << "no stat";
    }
    const auto path = top / "docs" / "a.txt";
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    const timespec times[2] = {{.tv_sec = 1'700'000'000, .tv_nsec = 5}, {.tv_sec = 1'600'000'000, .tv_nsec = 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    const auto item = root.stat(at({"docs", "a.txt"}));
    EXPECT_EQ(item.modified, 1'600'000'000'123'456'789);
    EXPECT_EQ(item.modified, testing::statNanoseconds(path, "%.9Y"));
    EXPECT_EQ(item.size, 1000u);
    const auto changed = testing::statNanoseconds(path, "%.9Z");
    const auto birth = testing::commandOutput("stat -c '%W' " + testing::quoted(path)).value_or("0");
    if (birth != "0" && birth != "-") {
        EXPECT_EQ(item.created, testing::statNanoseconds(path, "%.9W"));
    }

    FileTreeVersion expected;
    for (const std::int64_t value : {item.modified, std::int64_t{1000}, changed}) {
        for (int index = 0; index < 8; ++index) {
            expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * index)));
        }
    }
    EXPECT_EQ(item.version, expected) << "modification time, size, status-change time, little-endian";

    const auto topItem = root.stat(topLocation());
    EXPECT_EQ(topItem.id, 0u);
    EXPECT_EQ(topItem.name, "home");
    EXPECT_TRUE(topItem.isFolder);
    EXPECT_EQ(topItem.size, std::nullopt);
    EXPECT_EQ(topItem.modified, testing::statNanoseconds(top, "%.9Y"));
}

TEST_F(PosixRootTest, StaleLocationsFailWithMoved) {
    const auto old = at({"docs", "a.txt"});
    // The old file is moved out of the way rather than removed: while it lives, its inode cannot be
    // handed to the new file (a removed one can be, at once).
    fs::rename(top / "docs" / "a.txt", top / "a-was-here.txt");
    writeFile(top / "docs" / "a.txt", "new file, new inode");
    ASSERT_NE(inodeOf(top / "docs" / "a.txt"), old.item);
    EXPECT_EQ(outcomeOf([&] { root.stat(old); }), FileRequestOutcome::moved);
    EXPECT_EQ(outcomeOf([&] { root.openForReading(old, {}); }), FileRequestOutcome::moved);
    EXPECT_EQ(outcomeOf([&] { root.trash(old, std::nullopt, [](const auto&) {}); }), FileRequestOutcome::moved);

    // A folder renamed away and another taking its name.
    const auto inner = at({"docs", "inner"});
    fs::rename(top / "docs" / "inner", top / "docs" / "elsewhere");
    fs::create_directory(top / "docs" / "inner");
    EXPECT_EQ(outcomeOf([&] { root.list(inner); }), FileRequestOutcome::moved);
    EXPECT_EQ(outcomeOf([&] { root.makeFolder(inner, nameOf("x")); }), FileRequestOutcome::moved);
}

TEST_F(PosixRootTest, MakeFolderAndRenameNeverReplace) {
    const auto docs = at({"docs"});
    const auto made = root.makeFolder(docs, nameOf("new"));
    EXPECT_TRUE(made.isFolder);
    EXPECT_EQ(made.id, inodeOf(top / "docs" / "new"));
    EXPECT_EQ(fs::status(top / "docs" / "new").permissions() & fs::perms::owner_all, fs::perms::owner_all);
    EXPECT_EQ(outcomeOf([&] { root.makeFolder(docs, nameOf("new")); }), FileRequestOutcome::exists);
    EXPECT_EQ(outcomeOf([&] { root.makeFolder(docs, nameOf("a.txt")); }), FileRequestOutcome::exists);

    const auto file = at({"docs", "a.txt"});
    EXPECT_EQ(outcomeOf([&] { root.rename(file, docs, nameOf("new")); }), FileRequestOutcome::exists);
    EXPECT_EQ(testing::readFile(top / "docs" / "a.txt"), "four");
    EXPECT_TRUE(fs::is_directory(top / "docs" / "new"));

    const auto moved = root.rename(file, at({"docs", "inner"}), nameOf("b.txt"));
    EXPECT_EQ(moved.id, file.item) << "a rename keeps the item's id";
    EXPECT_EQ(moved.name, "b.txt");
    EXPECT_EQ(testing::readFile(top / "docs" / "inner" / "b.txt"), "four");
    EXPECT_FALSE(fs::exists(top / "docs" / "a.txt"));

    EXPECT_EQ(outcomeOf([&] { root.rename(docs, at({"docs", "inner"}), nameOf("docs")); }), FileRequestOutcome::invalid)
        << "a folder cannot move into itself";
}

TEST_F(PosixRootTest, TrashChecksTheVersionAndMapsWhatTheRemovalThrows) {
    const auto file = at({"docs", "a.txt"});
    auto version = root.stat(file).version;
    auto stale = version;
    stale[3] ^= 1;
    bool called = false;
    EXPECT_EQ(outcomeOf([&] { root.trash(file, stale, [&](const auto&) { called = true; }); }), FileRequestOutcome::changed);
    EXPECT_FALSE(called);

    fs::path handed;
    root.trash(file, version, [&](const PosixRoot::TrashItem& item) {
        handed = item.path;
        EXPECT_EQ(item.name.rawValue(), "a.txt");
    });
    EXPECT_EQ(handed, fs::canonical(top / "docs") / "a.txt");

    struct Case {
        std::function<void()> thrown;
        FileRequestOutcome expected;
    };
    const std::vector<Case> cases{
        {[] { throw std::system_error(ENOENT, std::generic_category()); }, FileRequestOutcome::notFound},
        {[] { throw std::system_error(EACCES, std::system_category()); }, FileRequestOutcome::denied},
        {[] { throw std::system_error(EROFS, std::generic_category()); }, FileRequestOutcome::denied},
        {[] { throw std::system_error(ENOSPC, std::generic_category()); }, FileRequestOutcome::failed},
        {[] { throw std::system_error(std::make_error_code(std::future_errc::no_state)); }, FileRequestOutcome::failed},
        {[] { throw FileTreeFailure(FileRequestOutcome::noSpace); }, FileRequestOutcome::noSpace},
        {[] { throw std::runtime_error("other"); }, FileRequestOutcome::failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf([&] { root.trash(file, std::nullopt, [&](const auto&) { c.thrown(); }); }), c.expected);
    }
}

TEST(FileTreeErrorsTest, ErrnoSymbolsMapToOutcomes) {
    const std::vector<std::pair<int, FileRequestOutcome>> cases{
        {EPERM, FileRequestOutcome::denied},      {EACCES, FileRequestOutcome::denied},
        {EROFS, FileRequestOutcome::denied},      {ENOENT, FileRequestOutcome::notFound},
        {ENOTDIR, FileRequestOutcome::notFound},  {ELOOP, FileRequestOutcome::notFound},
        {EEXIST, FileRequestOutcome::exists},     {ENOTEMPTY, FileRequestOutcome::exists},
        {EXDEV, FileRequestOutcome::invalid},     {EINVAL, FileRequestOutcome::invalid},
        {ENAMETOOLONG, FileRequestOutcome::invalid}, {EFBIG, FileRequestOutcome::tooLarge},
        {ENOSPC, FileRequestOutcome::noSpace},    {EDQUOT, FileRequestOutcome::noSpace},
        {EIO, FileRequestOutcome::failed},        {EBUSY, FileRequestOutcome::failed},
    };
    for (const auto& [error, outcome] : cases) {
        EXPECT_EQ(fileTreeFailure(error).outcome(), outcome) << error;
    }
}

class OtherAppsDataTest : public PosixRootTest {
protected:
    OtherAppsDataTest() {
        fs::create_directories(top / "Library" / "Containers" / "app.other" / "Data");
        writeFile(top / "Library" / "Containers" / "app.other" / "Data" / "f", "f");
        writeFile(top / "Library" / "Containers" / "loose", "l");
        fs::create_directories(top / "Library" / "Group Containers" / "group.own");
        fs::create_directories(top / "Library" / "Group Containers" / "group.other");
        writeFile(top / "Library" / "Group Containers" / "group.own" / "f", "own");
        writeFile(top / "Library" / "Group Containers" / "group.other" / "f", "other");
    }
    PosixRoot guarded() const { return PosixRoot(top, OtherAppsData::make(top, {"group.own"})); }
};

TEST_F(OtherAppsDataTest, OtherApplicationsDataIsClosedWhileTheirFoldersStayVisible) {
    const auto root = guarded();
    const auto groups = at({"Library", "Group Containers"});
    const auto own = at({"Library", "Group Containers", "group.own"});
    const auto other = at({"Library", "Group Containers", "group.other"});
    const auto otherFile = at({"Library", "Group Containers", "group.other", "f"});
    const auto containers = at({"Library", "Containers"});
    const auto app = at({"Library", "Containers", "app.other"});
    const auto appFile = at({"Library", "Containers", "app.other", "Data", "f"});
    const auto loose = at({"Library", "Containers", "loose"});
    const auto docs = at({"docs"});

    EXPECT_EQ(root.list(own).size(), 1u);
    EXPECT_EQ(root.list(groups).size(), 2u) << "every group's folder is listed";
    EXPECT_EQ(root.stat(app).id, app.item) << "a direct entry of the containers folder can be seen";
    EXPECT_EQ(root.list(containers).size(), 2u);

    const auto denied = FileRequestOutcome::denied;
    struct Case {
        const char* what;
        std::function<void()> operation;
    };
    const std::vector<Case> cases{
        {"list other group", [&] { root.list(other); }},
        {"read in other group", [&] { root.openForReading(otherFile, {}); }},
        {"move other group", [&] { root.rename(other, docs, nameOf("g")); }},
        {"trash other group", [&] { root.trash(other, std::nullopt, [](const auto&) {}); }},
        {"list a container", [&] { root.list(app); }},
        {"read in a container", [&] { root.openForReading(appFile, {}); }},
        {"read a container's loose file", [&] { root.openForReading(loose, {}); }},
        {"make in containers", [&] { root.makeFolder(containers, nameOf("mine")); }},
        {"make group", [&] { root.makeFolder(groups, nameOf("group.new")); }},
        {"move a container", [&] { root.rename(app, docs, nameOf("c")); }},
        {"move into containers", [&] { root.rename(docs, containers, nameOf("docs")); }},
        {"trash a container", [&] { root.trash(app, std::nullopt, [](const auto&) {}); }},
        {"upload into containers", [&] { root.beginUpload(containers, nameOf("u"), 1, 0, std::nullopt); }},
        {"upload as other group", [&] { root.beginUpload(groups, nameOf("group.other"), 1, 0, std::nullopt); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf(c.operation), denied) << c.what;
    }

    // The same folder reached by another path is refused by identity.
    fs::create_directory_symlink(top / "Library" / "Containers", folder.path() / "other-top");
    const PosixRoot aliasRoot(folder.path() / "other-top", OtherAppsData::make(top, {}));
    EXPECT_EQ(outcomeOf([&] { aliasRoot.list(FileTreeLocation{1, pathOf({"app.other"}), app.item}); }), denied);
    EXPECT_EQ(fs::exists(top / "Library" / "Containers" / "app.other" / "Data" / "f"), true);
}

TEST_F(PosixRootTest, TheFreedesktopTrashRecordsWhereEachItemCameFrom) {
    const auto trashFolder = folder.path() / "data" / "Trash";
    const FreedesktopTrash trash(trashFolder, [] { return std::time_t{1'800'000'000}; });
    writeFile(top / "docs" / "inner" / "a.txt", "second");
    writeFile(top / "docs" / "name with %.txt", "third");

    root.trash(at({"docs", "a.txt"}), std::nullopt, trash.remover());
    root.trash(at({"docs", "inner", "a.txt"}), std::nullopt, trash.remover());
    root.trash(at({"docs", "inner"}), std::nullopt, trash.remover());
    root.trash(at({"docs", "name with %.txt"}), std::nullopt, trash.remover());

    EXPECT_EQ(entriesBelow(top), (std::vector<std::string>{"docs"}));
    EXPECT_EQ(testing::readFile(trashFolder / "files" / "a.txt"), "four");
    EXPECT_EQ(testing::readFile(trashFolder / "files" / "a 2.txt"), "second");
    EXPECT_TRUE(fs::is_directory(trashFolder / "files" / "inner"));

    const auto docs = fs::canonical(top / "docs").string();
    std::tm local{};
    const std::time_t when = 1'800'000'000;
    ::localtime_r(&when, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_EQ(testing::readFile(trashFolder / "info" / "a 2.txt.trashinfo"),
              "[Trash Info]\nPath=" + FreedesktopTrash::escapedPath(docs + "/inner/a.txt") + "\nDeletionDate=" + date + "\n");
    EXPECT_NE(testing::readFile(trashFolder / "info" / "name with %.txt.trashinfo").find("/name%20with%20%25.txt\n"),
              std::string::npos);
    EXPECT_EQ(FreedesktopTrash::escapedPath("/a b/\xC3\xA9%"), "/a%20b/%C3%A9%25");
}

} // namespace
} // namespace ov::posix_root_test

namespace ov::posix_root_test {
namespace {

namespace fs = std::filesystem;

// An item on another file system than the home trash goes to the trash at the top of its own file
// system, recorded relative to that top, and never crosses file systems.
TEST(FreedesktopTrashTest, AnItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    struct stat shm {};
    struct stat tmp {};
    testing::TemporaryFolder home;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(home.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    }
    std::string pattern = "/dev/shm/orvane-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path top = pattern;
    const fs::path topTrash = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    const bool trashExisted = fs::exists(topTrash);
    const auto cleanUp = [&] {
        std::error_code ignored;
        fs::remove_all(top, ignored);
        if (trashExisted) {
            fs::remove_all(topTrash / "files" / "on-shm.txt", ignored);
            fs::remove(topTrash / "info" / "on-shm.txt.trashinfo", ignored);
        } else {
            fs::remove_all(topTrash, ignored);
        }
    };

    testing::writeFile(top / "on-shm.txt", "elsewhere");
    const PosixRoot root(top, std::nullopt);
    const FreedesktopTrash trash(home.path() / "Trash");
    const FileTreeLocation item{1, testing::pathOf({"on-shm.txt"}), testing::inodeOf(top / "on-shm.txt")};
    if (!trashExisted) {
        // A trash folder others may write into is not used.
        ASSERT_TRUE(fs::create_directory(topTrash));
        fs::permissions(topTrash, fs::perms::all);
        EXPECT_EQ(outcomeOf([&] { root.trash(item, std::nullopt, trash.remover()); }), FileRequestOutcome::failed);
        EXPECT_TRUE(fs::exists(top / "on-shm.txt"));
        EXPECT_TRUE(fs::is_empty(topTrash));
        fs::remove(topTrash);
    }
    root.trash(FileTreeLocation{1, testing::pathOf({"on-shm.txt"}), testing::inodeOf(top / "on-shm.txt")}, std::nullopt,
               trash.remover());

    EXPECT_FALSE(fs::exists(top / "on-shm.txt"));
    EXPECT_EQ(testing::readFile(topTrash / "files" / "on-shm.txt"), "elsewhere");
    EXPECT_NE(testing::readFile(topTrash / "info" / "on-shm.txt.trashinfo")
                  .find("Path=" + top.filename().string() + "/on-shm.txt\n"),
              std::string::npos);
    EXPECT_EQ(fs::status(topTrash).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(home.path() / "Trash" / "files" / "on-shm.txt"));
    cleanUp();
}

} // namespace
} // namespace ov::posix_root_test
