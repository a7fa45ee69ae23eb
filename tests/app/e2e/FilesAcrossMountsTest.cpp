// A computer's folder view goes on through what happens to this machine's mounts and folders. In the
// test's own mount namespace, which the program runs in too (the sandbox made it private, so the
// machine's mounts are never touched), a tmpfs is mounted outside the shared home and unmounted
// again while an approved computer follows a folder two levels down, the first folder it listed
// once let in: each time the display tells it its one root again, and a file made there 2 s later
// still gives a change note. And a folder the computer listed that is renamed away and made again,
// deleted and made again, or moved out of the shared home and back, is announced and followed
// again without the computer listing it again; so is one a tmpfs is mounted over and unmounted from.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace ov::files_across_mounts_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string seed(64, '9');

class FilesAcrossMounts : public e2e::ProgramOnLink {
protected:
    FilesAcrossMounts() : ProgramOnLink("program-files-mounts") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        home = program->folder() / "home";
        point = program->folder() / "mounted";
        fs::create_directories(home / "a" / "b");
        fs::create_directories(point);
        program->setEnvironment("HOME", home.string());
        program->writeProfileSharingFilesWith({seed});
    }

    void TearDown() override {
        if (isMounted) {
            ::umount2(point.c_str(), MNT_DETACH);
        }
        ProgramOnLink::TearDown();
    }

    std::size_t said(const std::string& line) const { return e2e::occurrences(computer->output(), line); }

    /// Waits until the computer has said `line` `times` times; how long that took from `since`.
    std::optional<std::chrono::milliseconds> awaitSaid(const std::string& line, std::size_t times,
                                                       std::chrono::steady_clock::time_point since,
                                                       std::chrono::milliseconds timeout = 10s) {
        if (!sandbox::eventually([&] { return said(line) >= times; }, timeout)) {
            return std::nullopt;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    }

    /// Moves a new file into the listed folder (one event, so one note) and waits for one more
    /// note naming the folder.
    std::optional<std::chrono::milliseconds> noteForANewFile(const std::string& name,
                                                             const std::string& folder = "a/b",
                                                             const std::string& note = folderNote) {
        const auto made = program->folder() / name;
        std::ofstream(made) << "new";
        const auto before = said(note);
        const auto madeAt = std::chrono::steady_clock::now();
        fs::rename(made, home / folder / name);
        return awaitSaid(note, before + 1, madeAt);
    }

    static constexpr const char* folderNote = ": /a/b\n";
    static constexpr const char* allowedAgain = "files access allowed again with 1 roots, the same epoch";
    fs::path home;
    fs::path point;
    bool isMounted = false;
};

TEST_F(FilesAcrossMounts, aListedSubfolderGivesChangeNotesAfterATmpfsIsMountedAndAfterItIsUnmounted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs takes root";
    }
    startAdvertised();
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seed, "--files-list", "a/b", "--files-wait-change",
                   "30", "--files-change-folder", "a/b", "--files-change-count", "3"},
                  "test-computer-files-mounts.out");
    ASSERT_TRUE(sandbox::eventually([&] { return said("waiting for a change note") >= 1; }, 60s))
        << "the computer was not let in or did not list a/b:\n" << computer->output();
    ASSERT_EQ(said("files access allowed with 1 roots"), 1u) << computer->output();

    const auto first = noteForANewFile("first.txt");
    ASSERT_TRUE(first) << "the folder listed first after access was allowed gives no note:\n" << computer->output();

    auto mountedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0) << std::strerror(errno);
    isMounted = true;
    const auto resentOnMount = awaitSaid(allowedAgain, 1, mountedAt);
    ASSERT_TRUE(resentOnMount) << "the display did not announce its roots again on the mount:\n" << computer->output();
    std::this_thread::sleep_until(mountedAt + 2s);
    const auto afterMount = noteForANewFile("after-mount.txt");
    EXPECT_TRUE(afterMount) << "no note within 10 s of a file made 2 s after the mount:\n" << computer->output();

    const auto unmountedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::umount2(point.c_str(), 0), 0) << std::strerror(errno);
    isMounted = false;
    const auto resentOnUnmount = awaitSaid(allowedAgain, 2, unmountedAt);
    ASSERT_TRUE(resentOnUnmount) << "the display did not announce its roots again on the unmount:\n"
                                 << computer->output();
    std::this_thread::sleep_until(unmountedAt + 2s);
    const auto afterUnmount = noteForANewFile("after-unmount.txt");
    EXPECT_TRUE(afterUnmount) << "no note within 10 s of a file made 2 s after the unmount:\n" << computer->output();

    EXPECT_TRUE(computer->waitFor(30s));
    const auto log = program->log();
    EXPECT_GE(e2e::occurrences(log, "Files: the shared volumes are the same 1 as before: the watch goes on "
                                    "following 2 listed folders"),
              2u)
        << log;
    const auto ms = [](const std::optional<std::chrono::milliseconds>& took) {
        return took ? std::to_string(took->count()) + " ms" : std::string("none");
    };
    std::cout << "[ measured ] note after a new file: " << ms(first) << "; roots again " << ms(resentOnMount)
              << " after the mount, note " << ms(afterMount) << " after a file made 2 s later; roots again "
              << ms(resentOnUnmount) << " after the unmount, note " << ms(afterUnmount) << "\n";
    for (auto at = log.find("Files: the shared volumes are the same"); at != std::string::npos;
         at = log.find("Files: the shared volumes are the same", at + 1)) {
        const auto start = log.rfind('\n', at) + 1;
        std::cout << "[ log line ] " << log.substr(start, log.find('\n', at) - start) << "\n";
    }
}

// The notes name a alone: a is the only folder changed in each step, the home's top aside, and a
// note that names both says ": /, /a".
TEST_F(FilesAcrossMounts, aListedFolderRenamedAwayDeletedOrMovedOutAndMadeAgainIsAnnouncedAndFollowedAgain) {
    startAdvertised();
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seed, "--files-list", "a", "--files-wait-change",
                   "30", "--files-change-folder", "a", "--files-change-count", "100"},
                  "test-computer-files-remade.out");
    ASSERT_TRUE(sandbox::eventually([&] { return said("waiting for a change note") >= 1; }, 60s))
        << "the computer was not let in or did not list a:\n" << computer->output();
    const auto aNotes = [&] { return said(" /a\n"); };
    const auto awaitANote = [&](std::chrono::steady_clock::time_point since) {
        return awaitSaid(" /a\n", aNotes() + 1, since);
    };
    const auto ms = [](const std::optional<std::chrono::milliseconds>& took) {
        return took ? std::to_string(took->count()) + " ms" : std::string("none");
    };
    // Each step once its own events have settled, so a late note of the one before does not count.
    const auto settle = [] { std::this_thread::sleep_for(1500ms); };

    fs::rename(home / "a", home / "a-old");
    settle();
    auto at = std::chrono::steady_clock::now();
    fs::create_directory(home / "a");
    const auto renamedMade = awaitANote(at);
    EXPECT_TRUE(renamedMade) << "no note for a made again after its rename:\n" << computer->output();
    settle();
    const auto renamedFile = noteForANewFile("in-new-a.txt", "a", " /a\n");
    EXPECT_TRUE(renamedFile) << "no note for a file in the new a:\n" << computer->output();
    settle();
    const auto before = aNotes();
    std::ofstream(home / "a-old" / "in-old-a.txt") << "old";
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(aNotes(), before) << "a change in the renamed folder was named a:\n" << computer->output();

    fs::remove_all(home / "a");
    settle();
    at = std::chrono::steady_clock::now();
    fs::create_directory(home / "a");
    const auto deletedMade = awaitANote(at);
    EXPECT_TRUE(deletedMade) << "no note for a made again after it was deleted:\n" << computer->output();
    settle();
    const auto deletedFile = noteForANewFile("in-remade-a.txt", "a", " /a\n");
    EXPECT_TRUE(deletedFile) << "no note for a file in the remade a:\n" << computer->output();

    const auto away = program->folder() / "away";
    fs::rename(home / "a", away);
    settle();
    at = std::chrono::steady_clock::now();
    fs::rename(away, home / "a");
    const auto movedBack = awaitANote(at);
    EXPECT_TRUE(movedBack) << "no note for a moved back:\n" << computer->output();
    settle();
    const auto movedFile = noteForANewFile("in-returned-a.txt", "a", " /a\n");
    EXPECT_TRUE(movedFile) << "no note for a file in a moved back:\n" << computer->output();

    std::cout << "[ measured ] note after a was renamed away and made again: " << ms(renamedMade)
              << ", a file in it " << ms(renamedFile) << "; deleted and made again " << ms(deletedMade)
              << ", a file in it " << ms(deletedFile) << "; moved out and back " << ms(movedBack)
              << ", a file in it " << ms(movedFile) << "\n";
}

// A file system mounted over the listed folder itself, as a disk is mounted on a folder of the
// home, and unmounted again: each time the computer is told the folder changed, and a file made
// there, on what is mounted now, gives a note.
TEST_F(FilesAcrossMounts, aListedFolderMountedOverAndUnmountedIsNotedAndFollowedOnWhatIsThereNow) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs takes root";
    }
    startAdvertised();
    startComputer({"--sealed", "--greet", "--files", "--files-seed", seed, "--files-list", "a", "--files-wait-change",
                   "30", "--files-change-folder", "a", "--files-change-count", "100"},
                  "test-computer-files-mounted-over.out");
    ASSERT_TRUE(sandbox::eventually([&] { return said("waiting for a change note") >= 1; }, 60s))
        << "the computer was not let in or did not list a:\n" << computer->output();
    const auto a = home / "a";
    struct Unmount {
        const fs::path& at;
        bool mounted = false;
        ~Unmount() {
            if (mounted) {
                ::umount2(at.c_str(), MNT_DETACH);
            }
        }
    } unmount{a};
    const auto aNotes = [&] { return said(" /a\n"); };
    // Counted before the step: its note may come before the step's call returns.
    const auto awaitANote = [&](std::size_t before, std::chrono::steady_clock::time_point since) {
        return awaitSaid(" /a\n", before + 1, since);
    };
    const auto settle = [] { std::this_thread::sleep_for(1500ms); };
    const auto fileNote = [&](const std::string& name) {
        const auto at = std::chrono::steady_clock::now();
        const auto before = aNotes();
        std::ofstream(a / name) << "new";
        return awaitSaid(" /a\n", before + 1, at);
    };
    const auto ms = [](const std::optional<std::chrono::milliseconds>& took) {
        return took ? std::to_string(took->count()) + " ms" : std::string("none");
    };

    auto before = aNotes();
    auto at = std::chrono::steady_clock::now();
    ASSERT_EQ(::mount("tmpfs", a.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0) << std::strerror(errno);
    unmount.mounted = true;
    const auto mounted = awaitANote(before, at);
    EXPECT_TRUE(mounted) << "no note for a once a tmpfs was mounted over it:\n" << computer->output();
    settle();
    const auto onTmpfs = fileNote("on-the-tmpfs.txt");
    EXPECT_TRUE(onTmpfs) << "no note for a file made on the tmpfs:\n" << computer->output();

    settle();
    before = aNotes();
    at = std::chrono::steady_clock::now();
    ASSERT_EQ(::umount2(a.c_str(), 0), 0) << std::strerror(errno);
    unmount.mounted = false;
    const auto unmounted = awaitANote(before, at);
    EXPECT_TRUE(unmounted) << "no note for a once the tmpfs was unmounted:\n" << computer->output();
    settle();
    const auto underneath = fileNote("underneath.txt");
    EXPECT_TRUE(underneath) << "no note for a file made in a after the unmount:\n" << computer->output();

    std::cout << "[ measured ] note after a tmpfs was mounted over a: " << ms(mounted) << ", a file on it "
              << ms(onTmpfs) << "; after the unmount " << ms(unmounted) << ", a file in a " << ms(underneath)
              << "\n";
}

} // namespace
} // namespace ov::files_across_mounts_test
