#include "app/CopyPlace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace ov::app::copy_place_test {
namespace {

namespace fs = std::filesystem;

/// A scratch folder holding copies of the program laid out the ways a user meets them.
class CopyPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("copy-place-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(versions());
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path versions() const { return root / "data" / "orvane" / "versions"; }
    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    /// "bin/orvane" with its manifest in "share/orvane", as an archive unpacks.
    fs::path installedLayout(const fs::path& prefix) const {
        touch(prefix / "share" / "orvane" / "orvane-manifest.json");
        touch(prefix / "bin" / "orvane");
        return prefix / "bin" / "orvane";
    }

    fs::path root;
};

TEST_F(CopyPlaceTest, OnlyAnUnpackedCopyOutsideTheTreeIsAskedToMove) {
    // A build tree: the manifest beside the executable.
    touch(root / "build" / "orvane-manifest.json");
    touch(root / "build" / "orvane");
    // A version of the tree, and the same version reached through the tree's current link.
    const auto version = installedLayout(versions() / "1.2.0");
    fs::create_directory_symlink(versions() / "1.2.0", root / "data" / "orvane" / "current");

    struct Case {
        const char* name;
        fs::path executable;
        bool layout, inTree, installed, offered;
    } const cases[] = {
        {"build tree", root / "build" / "orvane", false, false, false, false},
        {"unpacked download", installedLayout(root / "Downloads" / "orvane-1.2.0"), true, false, false, true},
        {"tree version", version, true, true, true, false},
        {"tree's current link", root / "data" / "orvane" / "current" / "bin" / "orvane", true, true, true, false},
        {"manifest missing", root / "loose" / "bin" / "orvane", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto place = CopyPlace::of(c.executable, versions());
        EXPECT_EQ(place.hasInstalledLayout, c.layout);
        EXPECT_EQ(place.isInInstallTree, c.inTree);
        EXPECT_FALSE(place.isSystemWide);
        EXPECT_EQ(place.isInstalled(), c.installed);
        EXPECT_EQ(place.isOfferedMove(), c.offered);
    }
}

TEST_F(CopyPlaceTest, TheTreeFolderItselfAndANeighbourWithItsNameAreOutsideIt) {
    const auto neighbour = installedLayout(root / "data" / "orvane" / "versions-old" / "1.0");
    EXPECT_FALSE(CopyPlace::of(neighbour, versions()).isInInstallTree);
    EXPECT_TRUE(CopyPlace::of(neighbour, versions()).isOfferedMove());
    EXPECT_FALSE(CopyPlace::of(versions(), versions()).isInInstallTree);
}

TEST(CopyPlace, AMachineWideCopyIsInstalledOnlyWithItsLayout) {
    // Under /usr without a manifest in /usr/share/orvane (this machine has none): not an install.
    const auto place = CopyPlace::of("/usr/bin/orvane-not-here", "/nonexistent/versions");
    EXPECT_TRUE(place.isSystemWide);
    EXPECT_FALSE(place.isInstalled());
    EXPECT_FALSE(place.isOfferedMove()) << "a machine-wide copy is the administrator's to move";
}

} // namespace
} // namespace ov::app::copy_place_test
