// Seeds for the update archive fuzz target, made by the tests' own archive writer over the entries
// of an installable program (its manifest as the build writes it), so that they stay what an update
// holds as the program's layout changes: the program in each form the unpacker reads (a plain tar
// above all, whose headers mutations reach), with links, hard links and modes to narrow, another
// version, entries to refuse (a cpio hard link to a symbolic link among them: cpio headers carry no
// checksum, so mutations reach its inodes), and entry paths and link targets for the path checks
// alone. The test holds each archive to what it is there to reach; with ORVANE_WRITE_FUZZ_SEEDS set
// to the repository's fuzz/corpus folder it also writes them there, led by the target's mode byte.

#include "updates/engine/ArchiveUnpacker.h"
#include "updates/engine/InstallManifest.h"
#include "updates/support/TestArchives.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ov::fuzz_seed_archives_test {
namespace {

namespace fs = std::filesystem;
using namespace updates;
using updates::testing::ArchiveEntry;
using updates::testing::ArchiveForm;
using K = ArchiveEntry::Kind;

/// The version the fuzz target expects of an unpacked program.
const AppVersion expected = *AppVersion::parse("3.1.4", "15");

struct ArchiveSeed {
    std::string name;
    std::vector<ArchiveEntry> entries;
    ArchiveForm form;
    /// Whether it unpacks into a program that passes the manifest check.
    bool installs;
};

std::vector<ArchiveSeed> archiveSeeds() {
    const auto program = updates::testing::programEntries(expected, "q2bJ0ljZ0yW5y3N6m3B7cVpXb1ZrSkJoZz09PT0=");
    auto linked = program;
    linked.push_back({"share/orvane/link", K::symlink, "../orvane/orvane-manifest.json"});
    linked.push_back({"share/orvane/here", K::symlink, "."});
    linked.push_back({"bin/orvane-copy", K::hardlink, "bin/orvane"});
    linked.push_back({"./share/./open", K::folder, "", 0777});
    linked.push_back({"share/open/setuid", K::file, "x", 04777});
    // The same link one folder higher leads out: only its inode says so in cpio.
    auto hardLinkedSymlink = program;
    hardLinkedSymlink.push_back({"share/orvane/up", K::symlink, "../x", 0777, 42, 2});
    hardLinkedSymlink.push_back({"share/up", K::symlink, "../x", 0777, 42, 2});
    auto hostile = program;
    hostile.push_back({"bin/up", K::symlink, "../../.."});
    hostile.push_back({"after", K::file, "never written"});
    return {
        {"program_tar", program, ArchiveForm::tar, true},
        {"program_tar_gz", program, ArchiveForm::tarGzip, true},
        {"program_zip", program, ArchiveForm::zip, true},
        {"program_cpio", program, ArchiveForm::cpio, true},
        {"program_links_and_modes_tar", linked, ArchiveForm::tar, true},
        {"other_version_tar", updates::testing::programEntries(*AppVersion::parse("3.1.4", "16"), "k"),
         ArchiveForm::tar, false},
        {"climbing_link_tar", hostile, ArchiveForm::tar, false},
        {"hard_linked_symlink_cpio", hardLinkedSymlink, ArchiveForm::cpio, false},
    };
}

/// An entry's path and a link's target, as the target's path mode reads them.
struct PathSeed {
    std::string name;
    std::string path;
    std::string target;
};
const std::vector<PathSeed> pathSeeds{
    {"paths_link_beside", "share/orvane/link", "../orvane/orvane-manifest.json"},
    {"paths_link_above", "bin/up", "../../.."},
    {"paths_dots", "./bin/./x", "y/z"},
    {"paths_down_and_back", "a/b/c", "../../d/../e"},
    {"paths_absolute", "/etc/passwd", ""},
};

TEST(FuzzSeedArchives, ArchivesUnpackOrAreRefusedAsTheyAreMeantTo) {
    const auto folder = fs::temp_directory_path() / ("fuzz-seed-archives-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const char* corpus = std::getenv("ORVANE_WRITE_FUZZ_SEEDS");
    const auto seeds = corpus ? fs::path(corpus) / "update_archive" : fs::path();
    if (corpus) {
        fs::create_directories(seeds);
    }
    for (const auto& seed : archiveSeeds()) {
        SCOPED_TRACE(seed.name);
        const auto archive = folder / (seed.name + ".archive");
        const auto into = folder / seed.name;
        fs::create_directories(into);
        updates::testing::writeArchive(archive, seed.entries, seed.form);
        const auto refused = ArchiveUnpacker{}.unpack(archive, into);
        const bool installs = !refused && !InstallManifest::checkUnpacked(into, expected);
        EXPECT_EQ(installs, seed.installs) << refused.value_or("unpacked");
        if (corpus) {
            std::ofstream out(seeds / (seed.name + ".bin"), std::ios::binary);
            out << '\0' << updates::testing::readFile(archive);
        }
    }
    for (const auto& seed : pathSeeds) {
        if (corpus) {
            std::ofstream out(seeds / (seed.name + ".bin"), std::ios::binary);
            out << '\1' << seed.path << '\0' << seed.target;
        }
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace ov::fuzz_seed_archives_test
