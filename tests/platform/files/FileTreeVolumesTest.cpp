/*
 * Checks how mounted disks are found, numbered, named and watched for changes. Most tests feed
 * hand-written mount tables and device identities through a fake system, so their results do not
 * depend on the machine. One test mounts a real ext4 image instead, inside a child process whose
 * mounts stay its own, and passes its verdict back as text. The last test ends the watch through
 * the thread reaper, which is shared by the whole program, and follows the stream to its end.
 */
#include "platform/TemporaryFolder.h"
#include "platform/files/FileTreeVolumes.h"
#include "core/concurrency/ThreadReaper.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <asio/bind_executor.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::file_tree_volumes_test {
namespace {

namespace fs = std::filesystem;

// Builds one line in the mountinfo format, with the id reused as device minor and peer group. Id 2
// with root "/", point "/media/ada/STICK", type "vfat" and source "/dev/sdb1" gives "2 1 8:2 /
// /media/ada/STICK rw,relatime shared:2 - vfat /dev/sdb1 rw".
std::string mountLine(int id, const std::string& root, const std::string& point, const std::string& type,
                      const std::string& source) {
    return std::to_string(id) + " 1 8:" + std::to_string(id) + " " + root + " " + point +
           " rw,relatime shared:" + std::to_string(id) + " - " + type + " " + source + " rw\n";
}

/// A machine whose mounts, identities and free space the test writes down.
struct FakeMachine {
    // Read anew at each call of the first function below, so a test may set it after construction.
    std::string mountInfo;
    // Maps a device to its UUID and label, in that order. A device left out stands for a disk
    // without an identity.
    std::map<std::string, std::pair<std::string, std::string>> identities;

    // The returned functions hold a pointer to this machine, so it must outlive them. A copied
    // machine needs its own call, or the functions would go on reading the first one's mounts.
    FileTreeVolumes::System system() const {
        return FileTreeVolumes::System{
            [this] { return mountInfo; },
            [this](const std::string& device) -> std::optional<std::pair<std::string, std::string>> {
                const auto found = identities.find(device);
                if (found == identities.end()) {
                    return std::nullopt;
                }
                return found->second;
            },
            [](const fs::path& top) -> std::optional<FileTreeVolumes::Space> {
                // Home gets figures of its own, so a test can tell whether space was asked for the
                // right folder. A path containing "cdrom" counts as read-only.
                if (top == "/home/ada") {
                    return FileTreeVolumes::Space{1000, 400, false};
                }
                return FileTreeVolumes::Space{50, 20, top.string().find("cdrom") != std::string::npos};
            }};
    }
};

// Letter case makes no difference to the number. A taken number moves the result up by one until
// it is free: with 2605770748 and 2605770749 both taken, the same UUID gets 2605770750. A taken
// number that does not collide, like the 1 in the third case, changes nothing.
TEST(FileTreeVolumesTest, NumbersAreTheUpperCasedUuidsHashMovedPastTakenNumbers) {
    struct Case {
        std::string uuid;
        std::set<std::uint32_t> avoiding;
        std::uint32_t expected;
    };
    const std::vector<Case> cases{
        {"1234-ABCD", {}, 2605770748u},
        {"1234-abcd", {}, 2605770748u},
        {"0f3c8e2a-5b1d-4c7e-9a60-3d2f1e0b9c84", {1}, 2700822775u},
        {"1234-ABCD", {2605770748u}, 2605770749u},
        {"1234-ABCD", {2605770748u, 2605770749u}, 2605770750u},
        {"", {}, 2166136261u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTreeVolumes::identifier(c.uuid, c.avoiding), c.expected) << c.uuid;
    }
}

TEST(FileTreeVolumesTest, MountInfoLinesAreReadWithTheirEscapesAndOptionalFields) {
    // The first line has two optional fields before the lone dash and the third has none, so type
    // and source must be found from the dash, not by counting columns. Octal 040 is a space and
    // 134 a backslash. The second line is no mount at all and the last lacks the dash; both are
    // skipped, which leaves two.
    const std::string text = "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:2 - ext3 /dev/root rw\n"
                             "garbage line\n"
                             "40 1 8:1 / /media/ada/My\\134Disk rw - vfat /dev/sdb1 rw\n"
                             "41 1 8:2 / /short rw\n";
    const auto mounts = FileTreeVolumes::parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0], (FileTreeVolumes::Mount{"/mnt1", "/mnt/parent dir", "ext3", "/dev/root"}));
    EXPECT_EQ(mounts[1], (FileTreeVolumes::Mount{"/", "/media/ada/My\\Disk", "vfat", "/dev/sdb1"}));
}

TEST(FileTreeVolumesTest, OnlyWholeBlockDeviceFileSystemsWhereTheDesktopShowsDisksAreShared) {
    const fs::path home = "/home/ada";
    struct Case {
        FileTreeVolumes::Mount mount;
        bool shared;
    };
    // The refused cases each break one condition: a mount point that is a system folder, home
    // itself or a folder above it, a source that is no block device, a root other than "/" (a bind
    // mount of a subfolder), or a mount on /media itself instead of below it.
    const std::vector<Case> cases{
        {{"/", "/media/ada/STICK", "vfat", "/dev/sdb1"}, true},
        {{"/", "/run/media/ada/Backup", "ext4", "/dev/sdc1"}, true},
        {{"/", "/mnt/data", "ext4", "/dev/sdd1"}, true},
        {{"/", "/home/ada/Photos", "ext4", "/dev/sde1"}, true},
        {{"/", "/", "ext4", "/dev/sda2"}, false},
        {{"/", "/home", "ext4", "/dev/sda3"}, false},
        {{"/", "/home/ada", "ext4", "/dev/sda4"}, false},
        {{"/", "/boot", "ext4", "/dev/sda1"}, false},
        {{"/", "/media/share", "nfs4", "server:/export"}, false},
        {{"/", "/media/ram", "tmpfs", "tmpfs"}, false},
        {{"/sub", "/media/ada/bound", "ext4", "/dev/sdb1"}, false},
        {{"/", "/media", "ext4", "/dev/sdf1"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTreeVolumes::isSharedDisk(c.mount, home), c.shared) << c.mount.point;
    }
}

TEST(FileTreeVolumesTest, HomeComesFirstThenTheDisksWithUuidsSortedByUuid) {
    FakeMachine machine;
    // Of these five, the system disk is not shown as a disk, NOUUID has no identity and the cifs
    // share is no block device. That leaves the stick and the disc beside home.
    machine.mountInfo = mountLine(1, "/", "/", "ext4", "/dev/sda1") +
                        mountLine(2, "/", "/media/ada/STICK", "vfat", "/dev/sdb1") +
                        mountLine(3, "/", "/media/ada/NOUUID", "vfat", "/dev/sdc1") +
                        mountLine(4, "/", "/run/media/ada/cdrom", "iso9660", "/dev/sr0") +
                        mountLine(5, "/", "/media/share", "cifs", "//server/share");
    machine.identities = {{"/dev/sda1", {"AAAA-0000", "root"}},
                          {"/dev/sdb1", {"C0DE-1234", ""}},
                          {"/dev/sr0", {"2020-01-01-00-00-00-00", "Holidays"}}};

    // With disks switched off, home alone is returned, under the fixed number 1 and named after
    // its folder.
    const auto homeOnly = FileTreeVolumes::find("/home/ada", false, machine.system());
    ASSERT_EQ(homeOnly.size(), 1u);
    EXPECT_EQ(homeOnly[0].volume, (FileTreeVolume{1, "ada", 1000, 400, false}));
    EXPECT_EQ(homeOnly[0].top, "/home/ada");

    // The trailing slash must not cost home its name: the last component of "/home/ada/" as a path
    // is empty.
    const auto all = FileTreeVolumes::find("/home/ada/", true, machine.system());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].volume.name, "ada");
    // Numbers are given out in UUID order, each avoiding those before it. "2020..." sorts before
    // "C0DE...", so the disc avoids just home's 1, while the stick avoids 1 and the disc's number.
    const auto cdrom = FileTreeVolumes::identifier("2020-01-01-00-00-00-00", {1});
    const auto stick = FileTreeVolumes::identifier("C0DE-1234", {1, cdrom});
    EXPECT_EQ(all[1], (FileTreeVolumes::Found{{cdrom, "Holidays", 50, 20, true}, "/run/media/ada/cdrom"}));
    // The stick's label is empty, so its name comes from the last part of its mount point.
    EXPECT_EQ(all[2], (FileTreeVolumes::Found{{stick, "STICK", 50, 20, false}, "/media/ada/STICK"}));

    // The numbers depend on the UUIDs alone, not on the order of the mounts.
    FakeMachine reversed = machine;
    reversed.mountInfo = mountLine(4, "/", "/run/media/ada/cdrom", "iso9660", "/dev/sr0") +
                         mountLine(2, "/", "/media/ada/STICK", "vfat", "/dev/sdb1");
    EXPECT_EQ(FileTreeVolumes::find("/home/ada/", true, reversed.system()), all);
}

/// Runs `body` in a child process with a mount namespace of its own; its answer is empty on
/// success, else what went wrong.
std::string inPrivateMounts(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    // The child leaves through _exit, so it runs none of the destructors or exit handlers it
    // inherited, such as the one of the test's temporary folder.
    if (child == 0) {
        ::close(pipe[0]);
        std::string answer;
        // A new namespace starts with the propagation settings of the old one. Making the whole
        // tree private keeps the child's mounts from spreading back to the machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            answer = "no private mount namespace";
        } else {
            answer = body();
        }
        [[maybe_unused]] const auto written = ::write(pipe[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string answer;
    char buffer[512];
    // Reading ends when no write end is open any more, which is why the parent closes its own copy
    // first.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

TEST(FileTreeVolumesTest, ALoopMountedDiskIsFoundByItsUuidAndItsMountIsNoticed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a disk image needs root; run the platform tests as root to cover it";
    }
    testing::TemporaryFolder folder;
    const auto image = folder.path() / "disk.img";
    const std::string uuid = "3f1c2b4a-9d8e-4f70-a1b2-c3d4e5f60718";
    const auto made = std::system(("truncate -s 8M " + image.string() + " && mkfs.ext4 -q -F -U " + uuid +
                                   " -L ORVANETEST " + image.string() + " >/dev/null 2>&1")
                                      .c_str());
    if (made != 0) {
        GTEST_SKIP() << "mkfs.ext4 could not make a disk image here";
    }
    const auto answer = inPrivateMounts([&]() -> std::string {
        // The tmpfs hides the real /mnt, so the folders made below exist in memory and vanish with
        // the namespace.
        if (::mount("orvane", "/mnt", "tmpfs", 0, nullptr) != 0) {
            return "cannot mount a tmpfs over /mnt";
        }
        fs::create_directories("/mnt/disk");
        fs::create_directories("/mnt/home");
        // The watch has to start before the mount, or there would be no change left for it to
        // report.
        auto changes = FileTreeVolumes::changes();
        if (std::system(("mount -o loop " + image.string() + " /mnt/disk >/dev/null 2>&1").c_str()) != 0) {
            // A skip raised in the child would not reach the parent's test run, so it travels as a
            // prefix that the parent looks for.
            return "skip: no loop device to mount the image on";
        }
        const auto found = FileTreeVolumes::find("/mnt/home", true, FileTreeVolumes::System::live());
        std::string faults;
        const auto disk = std::find_if(found.begin(), found.end(), [](const auto& f) { return f.top == "/mnt/disk"; });
        if (disk == found.end()) {
            faults += "the loop-mounted disk was not found; ";
        } else {
            // The number 1 is avoided because home holds it.
            if (disk->volume.id != FileTreeVolumes::identifier(uuid, {1})) {
                faults += "its number is not its UUID's; ";
            }
            if (disk->volume.name != "ORVANETEST") {
                faults += "its name is " + disk->volume.name + "; ";
            }
            if (disk->volume.capacity == 0 || disk->volume.available == 0 || disk->volume.isReadOnly) {
                faults += "its space is not read; ";
            }
        }
        asio::io_context io;
        bool changed = false;
        changes.next(asio::bind_executor(io, [&](std::error_code, std::optional<std::monostate> value) {
            // A value means that the mounts changed; an empty one means that the stream ended.
            changed = value.has_value();
        }));
        io.run_for(std::chrono::seconds(2));
        if (!changed) {
            faults += "the mount was not noticed; ";
        }
        ::umount2("/mnt/disk", MNT_DETACH);
        return faults;
    });
    if (answer.starts_with("skip: ")) {
        GTEST_SKIP() << answer.substr(6);
    }
    EXPECT_EQ(answer, "");
}

TEST(FileTreeVolumesTest, TheProgramsEndStopsAMountWatchStillFollowedAndEndsItsStream) {
    const auto before = testsupport::threadBaseline();
    auto changes = FileTreeVolumes::changes();
    // The thread starts with the call itself, before anything is asked of the stream.
    EXPECT_EQ(testsupport::liveThreads(), before + 1) << "the watch waits on a thread of its own";
    EXPECT_TRUE(ThreadReaper::program().finish(std::chrono::seconds(5)).empty());
    EXPECT_TRUE(testsupport::threadsComeDownTo(before)) << testsupport::liveThreads() << " threads, " << before << " before";
    asio::io_context io;
    // Left empty if the handler does not run, which tells a silent stream apart from one that
    // still delivers a value.
    std::optional<bool> ended;
    changes.next(asio::bind_executor(io, [&](std::error_code, std::optional<std::monostate> value) {
        ended = !value.has_value();
    }));
    io.run_for(std::chrono::seconds(2));
    EXPECT_EQ(ended, std::optional(true)) << "the consumer is told that the watch has ended";
}

} // namespace
} // namespace ov::file_tree_volumes_test
