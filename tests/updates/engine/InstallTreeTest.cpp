/*
 * Installs small program trees into a temporary home and checks what lands on disk. An install
 * goes through makeStaging, unpacking into the folder it returns, an optional checkUnpacked, and
 * commit, which puts the version under versions and points the current link at it. An icon has to
 * be set before the commit that should place it. Only one staging folder lives at a time, because
 * makeStaging removes the one before.
 */
#include "updates/engine/InstallTree.h"

#include "platform/workspace/DesktopEntry.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/support/TestArchives.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ov::install_tree_test {
namespace {

namespace fs = std::filesystem;
using updates::InstallTree;

// The second argument is the build number, and both parts make up the folder name: "0.1.0" with
// "1" is kept in versions/0.1.0-1.
const AppVersion v010 = *AppVersion::parse("0.1.0", "1");
const AppVersion v011 = *AppVersion::parse("0.1.1", "2");

// The whole tree lies under one temporary home, so the launcher, desktop file and icons of the
// real user are not touched. Each test gets a new, empty home.
class InstallTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("install-tree-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        tree = InstallTree(home / "share" / "orvane", home / "bin", home / "share" / "applications");
    }
    void TearDown() override { fs::remove_all(home); }

    /// A staging folder holding the program of `version` as the archive would unpack it.
    fs::path staged(const AppVersion& version, const AppVersion& manifestVersion) {
        // The returned folder is good only until the next makeStaging call, so a test commits it
        // before staging another version, unless it wants it abandoned. EXPECT is used because
        // ASSERT cannot be used in a function that returns a value.
        const auto staging = tree.makeStaging();
        EXPECT_TRUE(staging) << staging.error();
        const auto archive = home / "a.tar.gz";
        // The version in the manifest is manifestVersion, the one checkUnpacked later compares
        // with the version it is told to expect.
        updates::testing::writeArchive(archive, updates::testing::programEntries(manifestVersion, "k"));
        EXPECT_EQ(updates::ArchiveUnpacker{}.unpack(archive, *staging), std::nullopt);
        (void)version;
        return *staging;
    }

    fs::path home;
    // Empty paths only fill the member until SetUp, which knows the home folder, assigns the real
    // tree.
    InstallTree tree{{}, {}, {}};
};

TEST_F(InstallTreeTest, ACommitMakesTheVersionCurrentAndPutsTheLauncherAndDesktopFileInPlace) {
    const auto first = staged(v010, v010);
    ASSERT_EQ(InstallTree::checkUnpacked(first, v010), std::nullopt);
    ASSERT_EQ(tree.commit(first, v010), std::nullopt);
    // The link holds a path relative to the tree's root, not an absolute one.
    EXPECT_EQ(fs::read_symlink(tree.current()), fs::path("versions") / "0.1.0-1");
    EXPECT_TRUE(fs::is_regular_file(tree.program()));
    EXPECT_EQ(fs::read_symlink(tree.launcher()), tree.program());
    const auto entry = ov::desktopEntry::readMainGroup(updates::testing::readFile(tree.desktopFile()));
    ASSERT_TRUE(entry);
    // Exec has its own quoting rules, so the line is split back into arguments before it is
    // compared. Comparing the raw text would tie the test to one way of quoting.
    EXPECT_EQ(ov::desktopEntry::commandArguments(entry->at("Exec")), std::vector{tree.program().string()});
    EXPECT_FALSE(entry->contains("Icon")) << "a tree given no icon names none";
    // The launcher's actions reach the copy that runs: its settings, and its Quit.
    EXPECT_EQ(entry->at("Actions"), "Settings;Quit;");
    const std::pair<const char*, const char*> actions[] = {{"Settings", "--settings"}, {"Quit", "--quit"}};
    for (const auto& [action, option] : actions) {
        const auto group = ov::desktopEntry::readGroup(updates::testing::readFile(tree.desktopFile()),
                                                       std::string("Desktop Action ") + action);
        ASSERT_TRUE(group) << action;
        EXPECT_FALSE(group->at("Name").empty()) << action;
        EXPECT_EQ(ov::desktopEntry::commandArguments(group->at("Exec")),
                  (std::vector<std::string>{tree.program().string(), option}))
            << action;
    }

    const auto second = staged(v011, v011);
    ASSERT_EQ(tree.commit(second, v011), std::nullopt);
    EXPECT_EQ(fs::read_symlink(tree.current()), fs::path("versions") / "0.1.1-2");
    EXPECT_TRUE(fs::exists(tree.versions() / "0.1.0-1")) << "the old version stays for the process that runs it";
    EXPECT_EQ(fs::read_symlink(tree.launcher()), tree.program());
    // Names that start with a dot are taken as the mark of temporary links. The second commit had
    // to replace an existing current link, which is where one could be left over.
    for (const auto& entry : fs::directory_iterator(tree.root())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "no temporary link left: " << entry.path();
    }
}

TEST_F(InstallTreeTest, TheIconGoesIntoTheIconThemeAndTheDesktopFileNamesIt) {
    // A renderer that cannot make every size: those sizes are left to the scalable drawing.
    int renders = 0;
    // The render callback holds the local counter by reference, while the tree that gets the icon
    // belongs to the fixture and outlives it. Commits that render may therefore only run inside
    // this test's body.
    const auto iconOf = [&renders](std::string drawing) {
        return InstallTree::Icon{"orvane", std::move(drawing), {16, 48, 512},
                                 [&renders](int side) -> std::optional<std::string> {
                                     ++renders;
                                     if (side == 512) {
                                         return std::nullopt;
                                     }
                                     return "png of " + std::to_string(side);
                                 }};
    };
    tree.setIcon(iconOf("<svg>first</svg>"));
    ASSERT_EQ(tree.commit(staged(v010, v010), v010), std::nullopt);
    // The constructor is given no icon folder; the tree works this one out from the folders it
    // has, beside share/applications.
    const auto theme = home / "share" / "icons" / "hicolor";
    EXPECT_EQ(tree.iconTheme(), theme);
    EXPECT_EQ(updates::testing::readFile(theme / "scalable" / "apps" / "orvane.svg"), "<svg>first</svg>");
    EXPECT_EQ(updates::testing::readFile(theme / "16x16" / "apps" / "orvane.png"), "png of 16");
    EXPECT_EQ(updates::testing::readFile(theme / "48x48" / "apps" / "orvane.png"), "png of 48");
    EXPECT_FALSE(fs::exists(theme / "512x512")) << "no picture where none was rendered";
    // Counted before the second commit, so these are the first one's calls: one for each of 16, 48
    // and 512, the last included although it gave no picture.
    EXPECT_EQ(renders, 3);
    const auto entry = ov::desktopEntry::readMainGroup(updates::testing::readFile(tree.desktopFile()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->at("Icon"), "orvane");

    // The next version's install replaces the icon as it replaces the desktop file, leaving nothing
    // half-written beside it.
    tree.setIcon(iconOf("<svg>second</svg>"));
    ASSERT_EQ(tree.commit(staged(v011, v011), v011), std::nullopt);
    EXPECT_EQ(updates::testing::readFile(theme / "scalable" / "apps" / "orvane.svg"), "<svg>second</svg>");
    for (const auto& file : fs::recursive_directory_iterator(theme)) {
        EXPECT_FALSE(file.path().filename().string().starts_with(".")) << file.path();
    }

}

// The icon is an extra: when it cannot be placed, commit still reports success, and the desktop
// file leaves out the Icon key rather than naming something absent. Neither case lists sizes, so
// the missing renderer is not needed.
TEST_F(InstallTreeTest, AnIconThatCannotBePlacedLeavesTheVersionInstalledAndItsDesktopFileWithoutOne) {
    const auto theme = home / "share" / "icons" / "hicolor";
    const struct {
        const char* what;
        InstallTree::Icon icon;
        std::function<void()> before;
    } cases[] = {
        {"a name that is not a file name", {"../escape", "<svg/>", {}, nullptr}, [] {}},
        {"an icon theme that cannot be written",
         {"orvane", "<svg/>", {}, nullptr},
         [&] {
             // Only the parent is created, which leaves the theme's own path free for a plain
             // file. No folder can then be made under that path, whatever rights the test runs
             // with.
             fs::create_directories(theme.parent_path());
             std::ofstream(theme) << "a file where the theme's folder goes";
         }},
    };
    // Both cases commit the same version into the same tree, so the second also installs over a
    // version that is already there and current.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        tree.setIcon(c.icon);
        EXPECT_EQ(tree.commit(staged(v011, v011), v011), std::nullopt) << "the version is installed";
        EXPECT_FALSE(fs::exists(home / "share" / "icons" / "escape.svg"));
        // Drawings go to scalable/apps, so "../escape" taken as part of a path would put the file
        // one step up, in scalable.
        EXPECT_FALSE(fs::exists(theme / "scalable" / "escape.svg"));
        const auto entry = ov::desktopEntry::readMainGroup(updates::testing::readFile(tree.desktopFile()));
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->contains("Icon")) << "the desktop file names no icon that is not there";
        EXPECT_EQ(fs::read_symlink(tree.current()), fs::path("versions") / InstallTree::folderName(v011));
    }
}

TEST_F(InstallTreeTest, NothingOfAVersionStaysWritableByOthersOrSettingIdsWhateverItsCopyHad) {
    // A build tree's program copied with its own modes (a group-writable 0775 under umask 002, say),
    // or a folder made under umask 0: the installed version takes neither.
    const auto staging = staged(v011, v011);
    fs::create_directories(staging / "share" / "orvane" / "extra");
    std::ofstream(staging / "share" / "orvane" / "extra" / "notes") << "x";
    // Changing the mode through a link would act on its target, so the walk over the tree has to
    // cope with links; this one must still be a link after the commit.
    fs::create_symlink("notes", staging / "share" / "orvane" / "extra" / "link");
    const std::pair<fs::path, int> widened[] = {
        {"", 0777},
        {"bin/orvane", 06775},
        {"share/orvane", 01777},
        {"share/orvane/orvane-manifest.json", 0666},
        {"share/orvane/extra/notes", 0622},
    };
    for (const auto& [path, mode] : widened) {
        // This sets the exact mode whatever the umask is, so the test starts from the same wide
        // modes on every machine.
        fs::permissions(staging / path, static_cast<fs::perms>(mode));
    }
    ASSERT_EQ(tree.commit(staging, v011), std::nullopt);
    const auto version = tree.versions() / "0.1.1-2";
    // Each mode is the one above without 07000 and 022. For example, 06775 loses 06000 and 020 and
    // becomes 0755, and 0622 loses both write bits and becomes 0600, with no read right added in
    // exchange.
    const std::pair<fs::path, int> installed[] = {
        {"", 0755},
        {"bin/orvane", 0755},
        {"share/orvane", 0755},
        {"share/orvane/orvane-manifest.json", 0644},
        {"share/orvane/extra/notes", 0600},
    };
    for (const auto& [path, mode] : installed) {
        EXPECT_EQ(fs::status(version / path).permissions(), static_cast<fs::perms>(mode)) << path;
    }
    EXPECT_TRUE(fs::is_symlink(version / "share" / "orvane" / "extra" / "link"));
    EXPECT_EQ(updates::testing::readFile(tree.program()), "#!/bin/sh\necho orvane\n");
}

TEST_F(InstallTreeTest, AnInstallCutShortLeavesTheCurrentVersionAndTheNextInstallClearsItsLeftovers) {
    ASSERT_EQ(tree.commit(staged(v010, v010), v010), std::nullopt);
    // The process ends after unpacking, before the commit: a staging folder stays behind.
    const auto abandoned = staged(v011, v011);
    EXPECT_EQ(fs::read_symlink(tree.current()), fs::path("versions") / "0.1.0-1");
    EXPECT_FALSE(fs::exists(tree.versions() / "0.1.1-2"));
    const auto next = tree.makeStaging();
    ASSERT_TRUE(next);
    EXPECT_FALSE(fs::exists(abandoned)) << "the next install removes what the cut-short one left";
    EXPECT_TRUE(fs::is_directory(*next));
    // Only the owner can enter a staging folder, so other users cannot reach a tree while it is
    // being filled. The mask leaves the nine permission bits to compare.
    EXPECT_EQ(fs::status(*next).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(InstallTreeTest, AVersionFolderLeftFromAnEarlierInstallMakesWay) {
    ASSERT_EQ(tree.commit(staged(v010, v010), v010), std::nullopt);
    // The leftover sits under the very name the commit needs and is not empty, so a plain rename
    // onto it would fail. Its contents must go as well, not be mixed with the new version's.
    fs::create_directories(tree.versions() / "0.1.1-2" / "half");
    ASSERT_EQ(tree.commit(staged(v011, v011), v011), std::nullopt);
    EXPECT_FALSE(fs::exists(tree.versions() / "0.1.1-2" / "half"));
    EXPECT_TRUE(fs::exists(tree.program()));
}

TEST_F(InstallTreeTest, AnUnpackedTreeMustHoldTheProgramOfTheAnnouncedVersion) {
    // The manifest says 0.1.0 (1) while 0.1.1 (2) is expected, as if an archive held another
    // version than the one announced.
    const auto wrongVersion = staged(v011, v010);
    const auto refused = InstallTree::checkUnpacked(wrongVersion, v011);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("is of version 0.1.0 (1), not 0.1.1 (2)"), std::string::npos) << *refused;

    // From here on v010 is expected, which matches the manifest, so the missing program is the
    // only thing left to refuse.
    fs::remove(wrongVersion / "bin" / "orvane");
    EXPECT_EQ(InstallTree::checkUnpacked(wrongVersion, v010), "the archive holds no program bin/orvane");
    // The link leads to a real program, so a check that followed it would be satisfied. The entry
    // itself has to be a regular file.
    fs::create_symlink("/bin/sh", wrongVersion / "bin" / "orvane");
    EXPECT_EQ(InstallTree::checkUnpacked(wrongVersion, v010), "the archive holds no program bin/orvane")
        << "a link is not the program";
}

TEST_F(InstallTreeTest, TheUsersTreeFollowsTheBaseDirectoryVariables) {
    // Copies the value, since the pointer from getenv may not survive a later setenv, and keeps
    // "not set" apart from "set to nothing" so that each can be put back as it was.
    const auto kept = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto home0 = kept("HOME");
    const auto data0 = kept("XDG_DATA_HOME");
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data/someone", 1);
    auto tree = InstallTree::ofThisUser();
    EXPECT_EQ(tree.root(), "/data/someone/orvane");
    EXPECT_EQ(tree.launcher(), "/home/someone/.local/bin/orvane");
    EXPECT_EQ(tree.desktopFile(), "/data/someone/applications/orvane.desktop");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME counts as not set, and the root falls back to .local/share under
    // HOME.
    EXPECT_EQ(InstallTree::ofThisUser().root(), "/home/someone/.local/share/orvane");
    // The environment belongs to the whole process, so later tests would see the made-up folders
    // if these lines were not reached. The checks above are EXPECT, which carries on after a
    // failure, for that to hold.
    home0 ? (void)::setenv("HOME", home0->c_str(), 1) : (void)::unsetenv("HOME");
    data0 ? (void)::setenv("XDG_DATA_HOME", data0->c_str(), 1) : (void)::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace ov::install_tree_test
