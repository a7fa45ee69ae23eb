// File sharing over a home folder laid out as a desktop's: the program's own folders (wherever the
// XDG variables put them), other applications' sandboxes and the desktop's secret stores are never
// reached, moved or replaced, while the person's own files are served as always.

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/files/FileStatus.h"
#include "platform/files/FileTreeTestSupport.h"
#include "platform/files/PosixFileTree.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/security/SecretFileFolder.h"
#include "platform/store/PreferencesSuite.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::posix_file_tree_kept_out_test {
namespace {

using testing::inodeOf;
using testing::outcomeOf;
using testing::nameOf;
using testing::pathOf;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

/// Sets the environment variables for the test's length, each to a value or unset.
class ScopedVariables {
public:
    explicit ScopedVariables(const std::vector<std::pair<std::string, std::optional<std::string>>>& values) {
        for (const auto& [name, value] : values) {
            const char* previous = std::getenv(name.c_str());
            saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
            set(name, value);
        }
    }
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) {
            set(name, value);
        }
    }
    ScopedVariables(const ScopedVariables&) = delete;
    ScopedVariables& operator=(const ScopedVariables&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Where a desktop keeps things, relative to the home folder: the XDG folders at their defaults,
/// or moved elsewhere by the variables.
struct Layout {
    const char* what;
    std::string config;
    std::string data;
    std::string state;
    std::string cache;
    bool setsVariables;
};

/// A home folder laid out as `layout` says, with the variables set to match, and the tree over it
/// made as the program makes it: the program's folders found as its stores find them.
class Desktop {
public:
    explicit Desktop(const Layout& layout) {
        const auto absolute = [&](const std::string& relative) { return (home / relative).string(); };
        variables.emplace(std::vector<std::pair<std::string, std::optional<std::string>>>{
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", layout.setsVariables ? std::optional(absolute(layout.config)) : std::nullopt},
            {"XDG_DATA_HOME", layout.setsVariables ? std::optional(absolute(layout.data)) : std::nullopt},
            {"XDG_STATE_HOME", layout.setsVariables ? std::optional(absolute(layout.state)) : std::nullopt},
            {"XDG_CACHE_HOME", layout.setsVariables ? std::optional(absolute(layout.cache)) : std::nullopt},
        });

        // The tree comes first, as the program makes it before its secret store and cache have their
        // folders, and a desktop's programs make theirs whenever they first run.
        fs::create_directories(home / ".local/share/Trash");
        PosixFileTree::Options options;
        options.homeTrash = home / ".local/share/Trash";
        options.programFolders = PosixFileTree::programFolders(SystemLogSink::defaultFolder("orvane"));
        tree.emplace(*log, home, std::move(options));

        make(layout.config + "/orvane/app.orvane.Orvane.json", "{\"desktopControl\":{}}");
        make(layout.data + "/orvane/Keychain/app.orvane.Orvane/connection.identity", std::string(32, 's'));
        make(layout.state + "/orvane/Logs/Display.log", "log");
        make(layout.cache + "/orvane/cached", "cache");
        make(".var/app/org.example.Other/data/secret", "flatpak");
        make("snap/other/common/secret", "snap");
        make(layout.data + "/keyrings/login.keyring", "keyring");
        make(layout.data + "/kwalletd/kdewallet.kwl", "wallet");
        make("Documents/report.txt", "the person's report");
        make(".config/editor/settings", "the person's own settings");

        keptOut = {layout.config + "/orvane",
                   layout.data + "/orvane",
                   layout.state + "/orvane",
                   layout.cache + "/orvane",
                   ".var/app",
                   "snap",
                   layout.data + "/keyrings",
                   layout.data + "/kwalletd"};
    }

    void make(const std::string& relative, const std::string& content) {
        const auto path = home / relative;
        fs::create_directories(path.parent_path());
        writeFile(path, content);
    }
    /// The location of `relative` (names below the home folder) with its inode as listed.
    FileTreeLocation at(const std::string& relative) const {
        if (relative.empty()) {
            return FileTreeLocation{FileTreeVolume::homeID, FilePath(), 0};
        }
        std::vector<std::string> names;
        for (const auto& name : fs::path(relative)) {
            names.push_back(name.string());
        }
        return FileTreeLocation{FileTreeVolume::homeID, pathOf(names), inodeOf(home / relative)};
    }
    /// The first regular file below `relative`, as a path relative to the home folder.
    std::string fileBelow(const std::string& relative) const {
        for (const auto& entry : fs::recursive_directory_iterator(home / relative)) {
            if (entry.is_regular_file()) {
                return entry.path().lexically_relative(home).string();
            }
        }
        ADD_FAILURE() << "no file below " << relative;
        return relative;
    }
    std::vector<std::string> listedNames(const FileTreeLocation& location) {
        std::vector<std::string> names;
        for (const auto& item : tree->list(location)) {
            names.push_back(item.name);
        }
        return names;
    }
    FileTreeItem upload(const FileTreeLocation& into, const std::string& name, const std::string& bytes,
                        std::optional<FileTreeReplacement> replacing = std::nullopt) {
        auto upload = tree->beginUpload(into, nameOf(name), bytes.size(), 0, replacing);
        upload->write(std::as_bytes(std::span(bytes.data(), bytes.size())), 0);
        return upload->commit();
    }

    testing::TemporaryFolder folder;
    fs::path home = folder.path() / "home";
    std::optional<ScopedVariables> variables;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    std::optional<PosixFileTree> tree;
    /// The folders kept out, relative to the home folder.
    std::vector<std::string> keptOut;
};

const std::vector<Layout> layouts{
    {"the XDG variables unset", ".config", ".local/share", ".local/state", ".cache", false},
    {"the XDG variables naming other folders in the home", "xdg/settings", "xdg/data", "xdg/state", "xdg/cache", true},
};

TEST(PosixFileTreeKeptOutTest, NothingInsideWhatIsNotThePersonsFilesIsReachedAndThoseFoldersStayWhereTheyAre) {
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        Desktop desktop(layout);
        auto& tree = desktop.tree;
        const auto& home = desktop.home;
        const auto at = [&](const std::string& relative) { return desktop.at(relative); };

        const auto documents = at("Documents");
        const auto report = at("Documents/report.txt");
        for (const auto& kept : desktop.keptOut) {
            SCOPED_TRACE(kept);
            const auto file = desktop.fileBelow(kept);
            const auto inside = at(kept);
            const auto keptFile = at(file);
            const auto holder = at(fs::path(kept).parent_path().string());
            // The home folder itself can never be moved or trashed, kept-out folders in it or not.
            const auto holderMoved = holder.path.isRoot() ? FileRequestOutcome::invalid : FileRequestOutcome::denied;
            const auto keptName = fs::path(kept).filename().string();
            const auto before = readFile(home / file);
            const FileTreeReplacement replacingKept{
                keptFile.item, FileTreeResolver::version(FileStatus::of(AT_FDCWD, (home / file).string()))};
            const FileTreeReplacement replacingFolder{inside.item, {}};

            const auto denied = FileRequestOutcome::denied;
            struct Case {
                const char* what;
                std::function<void()> operation;
                FileRequestOutcome expected;
            };
            const std::vector<Case> cases{
                {"list inside", [&] { tree->list(inside); }, denied},
                {"list deeper inside", [&] { tree->list(at(fs::path(file).parent_path().string())); }, denied},
                {"stat a file inside", [&] { tree->stat(keptFile); }, denied},
                {"read a file inside", [&] { tree->openForReading(keptFile, tree->stat(report).version); }, denied},
                {"upload into", [&] { tree->beginUpload(inside, nameOf("new.bin"), 1, 0, std::nullopt); }, denied},
                {"replace a file inside",
                 [&] {
                     tree->beginUpload(at(fs::path(file).parent_path().string()),
                                       nameOf(fs::path(file).filename().string()), 1, 0, replacingKept);
                 },
                 denied},
                {"replace the folder itself",
                 [&] { tree->beginUpload(holder, nameOf(keptName), 1, 0, replacingFolder); }, denied},
                {"make a folder inside", [&] { tree->makeFolder(inside, nameOf("made")); }, denied},
                {"rename a file out", [&] { tree->rename(keptFile, documents, nameOf("taken")); }, denied},
                {"rename a file in", [&] { tree->rename(report, inside, nameOf("report.txt")); }, denied},
                {"rename the folder itself", [&] { tree->rename(inside, documents, nameOf("moved")); }, denied},
                {"rename the folder that holds it", [&] { tree->rename(holder, documents, nameOf("moved")); },
                 holderMoved},
                {"trash a file inside", [&] { tree->trash(keptFile, std::nullopt); }, denied},
                {"trash the folder itself", [&] { tree->trash(inside, std::nullopt); }, denied},
                {"trash the folder that holds it", [&] { tree->trash(holder, std::nullopt); }, holderMoved},
            };
            for (const auto& c : cases) {
                EXPECT_EQ(outcomeOf(c.operation), c.expected) << c.what;
            }
            // The refusal tells the display's log why: the program's own data, or another's.
            std::string reason;
            try {
                tree->openForReading(keptFile, tree->stat(report).version);
            } catch (const FileTreeFailure& failure) {
                reason = failure.reason();
            }
            EXPECT_EQ(reason, fs::path(kept).filename() == "orvane"
                                  ? "kept out: the program's own data"
                                  : "kept out: another application's data or the desktop's keys");
            EXPECT_EQ(readFile(home / file), before) << "untouched";
            const auto listed = desktop.listedNames(holder);
            EXPECT_NE(std::find(listed.begin(), listed.end(), keptName), listed.end()) << "still listed";
        }

        // A kept-out folder removed and made again is another folder, and kept out as well.
        const auto cache = home / desktop.keptOut[3];
        fs::remove_all(cache);
        desktop.make(desktop.keptOut[3] + "/again", "cache");
        EXPECT_EQ(outcomeOf([&] { tree->list(at(desktop.keptOut[3])); }), FileRequestOutcome::denied);

        // A link to a kept-out folder is no way in, and neither is a tree whose top it is.
        fs::create_directory_symlink(home / desktop.keptOut.front(), home / "Documents/settings-link");
        EXPECT_EQ(outcomeOf([&] { tree->list(at("Documents/settings-link")); }), FileRequestOutcome::notFound);
        PosixFileTree::Options aliased;
        aliased.programFolders = PosixFileTree::programFolders(SystemLogSink::defaultFolder("orvane"));
        PosixFileTree alias(*desktop.log, home / "Documents/settings-link", std::move(aliased));
        EXPECT_EQ(outcomeOf([&] {
                      alias.list(FileTreeLocation{FileTreeVolume::homeID, FilePath(), 0});
                  }),
                  FileRequestOutcome::denied);
        fs::remove(home / "Documents/settings-link");

        // The person's own files, those beside the program's folders too, are served as before.
        EXPECT_EQ(desktop.listedNames(documents), (std::vector<std::string>{"report.txt"}));
        auto reader = tree->openForReading(report, tree->stat(report).version);
        std::string read(64, '\0');
        read.resize(reader->read(std::as_writable_bytes(std::span(read.data(), read.size())), 0));
        EXPECT_EQ(read, "the person's report");
        const auto editor = at(".config/editor");
        EXPECT_EQ(desktop.listedNames(editor), (std::vector<std::string>{"settings"}));
        EXPECT_EQ(desktop.upload(documents, "photo.jpg", "jpeg").name, "photo.jpg");
        EXPECT_EQ(readFile(home / "Documents/photo.jpg"), "jpeg");
        EXPECT_EQ(desktop
                      .upload(editor, "settings", "changed",
                              FileTreeReplacement{at(".config/editor/settings").item,
                                                  tree->stat(at(".config/editor/settings")).version})
                      .name,
                  "settings");
        EXPECT_EQ(readFile(home / ".config/editor/settings"), "changed");
        EXPECT_EQ(tree->makeFolder(documents, nameOf("new")).name, "new");
    }
}

// The program's own files are refused by what they are: a hard link to one in the person's files
// is the same file, and its read is refused as one of the program's own; the settings file replaced
// by a new one (as every save does) is known by its new identity. A hard link to the person's own
// file is read as any file.
TEST(PosixFileTreeKeptOutTest, AHardLinkToOneOfTheProgramsFilesIsRefusedWhateverItsName) {
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        Desktop desktop(layout);
        auto& tree = desktop.tree;
        const auto& home = desktop.home;
        const auto settings = home / (layout.config + "/orvane/app.orvane.Orvane.json");
        // Saved again: a new file under the same name.
        writeFile(home / (layout.config + "/orvane/saved.tmp"), "{\"saved\":true}");
        fs::rename(home / (layout.config + "/orvane/saved.tmp"), settings);
        const std::vector<std::pair<std::string, fs::path>> programFiles{
            {"identity-seed", home / (layout.data + "/orvane/Keychain/app.orvane.Orvane/connection.identity")},
            {"settings.json", settings},
            {"Display.log", home / (layout.state + "/orvane/Logs/Display.log")},
        };
        for (const auto& [name, target] : programFiles) {
            SCOPED_TRACE(name);
            fs::create_hard_link(target, home / "Documents" / name);
            const auto link = desktop.at("Documents/" + name);
            std::string reason;
            try {
                tree->openForReading(link, tree->stat(link).version);
            } catch (const FileTreeFailure& failure) {
                EXPECT_EQ(failure.outcome(), FileRequestOutcome::denied);
                reason = failure.reason();
            }
            EXPECT_EQ(reason, "kept out: the program's own data");
        }
        fs::create_hard_link(home / "Documents/report.txt", home / "report-link.txt");
        const auto link = desktop.at("report-link.txt");
        EXPECT_NE(tree->openForReading(link, tree->stat(link).version), nullptr);
    }
}

// Started without HOME (as a service or from a bare shell may start it) in the shared home itself:
// the program's settings, secrets, logs and cache folders come from the account's home in the
// password database, absolute, and the file tree keeps every one of them out.
TEST(PosixFileTreeWithoutHomeTest, TheProgramsFoldersComeFromTheAccountsHomeAndAreKeptOut) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    ASSERT_EQ(account->pw_dir[0], '/');
    const fs::path home = account->pw_dir;
    const ScopedVariables variables({{"HOME", std::nullopt},
                                     {"XDG_CONFIG_HOME", std::nullopt},
                                     {"XDG_DATA_HOME", std::nullopt},
                                     {"XDG_STATE_HOME", std::nullopt},
                                     {"XDG_CACHE_HOME", std::nullopt}});
    const auto secrets = SecretFileFolder::defaultFolder();
    ASSERT_TRUE(secrets);
    const std::vector<std::pair<std::string, fs::path>> found{
        {"settings", PreferencesSuite::defaultFolder()},
        {"logs", SystemLogSink::defaultFolder("orvane")},
        {"secrets", *secrets},
    };
    const std::vector<std::pair<std::string, fs::path>> expected{
        {"settings", home / ".config/orvane"},
        {"logs", home / ".local/state/orvane/Logs"},
        {"secrets", home / ".local/share/orvane/Keychain"},
    };
    EXPECT_EQ(found, expected);
    const auto programFolders = PosixFileTree::programFolders(SystemLogSink::defaultFolder("orvane"));
    const auto keptOut = PosixFileTree::keptOutFolders(home, programFolders);
    for (const auto& folder : {home / ".config/orvane", home / ".local/state/orvane", home / ".local/share/orvane",
                               home / ".cache/orvane"}) {
        EXPECT_NE(std::find(keptOut.begin(), keptOut.end(), folder), keptOut.end()) << folder << " is not kept out";
    }
}

TEST(PosixFileTreeWithoutHomeTest, NoHomeFolderSharesNothing) {
    const auto log = std::make_shared<RecordingLogSink>();
    PosixFileTree tree(*log, std::nullopt);
    EXPECT_TRUE(tree.volumes(true).empty());
    EXPECT_EQ(outcomeOf([&] {
                  tree.list(FileTreeLocation{FileTreeVolume::homeID, FilePath(), 0});
              }),
              FileRequestOutcome::notFound);
    EXPECT_EQ(outcomeOf([&] {
                  tree.stat(FileTreeLocation{FileTreeVolume::homeID, FilePath(), 0});
              }),
              FileRequestOutcome::notFound);
}

} // namespace
} // namespace ov::posix_file_tree_kept_out_test
