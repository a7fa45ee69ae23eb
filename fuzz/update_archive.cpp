// An update archive as the update engine unpacks it once its signature passed, and the check of
// the unpacked program's manifest that follows. The first byte picks what the rest is:
// - even: the archive's bytes (any format and compression libarchive reads), unpacked into an empty
//   folder beside it in a folder of the run's own below the temporary folder (on /dev/shm where
//   there is one), removed when the run ends. Whatever the archive holds and whether or not it is
//   refused, nothing may appear beside the folder, nothing in it may be writable by the group or
//   others or set ids, and every symbolic link in it must lead to a place inside it. Unpacked, the
//   manifest check passes only for the version the seeds carry, and then the manifest reads as of
//   that version.
// - odd: an entry's path and, after the first NUL, a link's target, for the path checks alone: a
//   path they let through is relative and never climbs, a link they let through never leads above
//   the folder, read as a name of the file system would be.

#include "FuzzScratchFolder.h"

#include "core/peer/AppVersion.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/engine/InstallManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ov::updates::ArchiveUnpacker;
using ov::updates::InstallManifest;

/// The version the seeds' archives carry.
const ov::AppVersion expected = *ov::AppVersion::parse("3.1.4", "15");

bool within(const fs::path& top, const fs::path& path) {
    const auto relative = path.lexically_relative(top);
    return !relative.empty() && *relative.begin() != "..";
}

void unpackArchive(const std::uint8_t* data, std::size_t size) {
    const ov::fuzzing::ScratchFolder work("update-archive");
    const auto archive = work.path() / "update.archive";
    const auto into = work.path() / "unpacked";
    {
        const int descriptor = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0 || ::write(descriptor, data, size) != static_cast<ssize_t>(size)) {
            std::abort();
        }
        ::close(descriptor);
    }
    if (::mkdir(into.c_str(), 0700) != 0) {
        std::abort();
    }
    const ArchiveUnpacker unpacker{64, 1 << 20};
    const auto refused = unpacker.unpack(archive, into);

    std::error_code error;
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(work.path(), error)) {
        const auto name = entry.path().filename();
        if (name != "update.archive" && name != "unpacked") {
            __builtin_trap();
        }
        ++beside;
    }
    if (error || beside != 2) {
        __builtin_trap();
    }
    const auto top = fs::canonical(into, error);
    for (fs::recursive_directory_iterator it(into, error), end; !error && it != end; it.increment(error)) {
        struct stat facts {};
        if (::lstat(it->path().c_str(), &facts) != 0) {
            __builtin_trap();
        }
        if (S_ISLNK(facts.st_mode)) {
            // Where the link leads, through every link on the way: inside, or nowhere that exists.
            std::error_code unresolved;
            const auto leads = fs::weakly_canonical(it->path(), unresolved);
            if (!unresolved && !within(top, leads)) {
                __builtin_trap();
            }
            continue;
        }
        if ((!S_ISREG(facts.st_mode) && !S_ISDIR(facts.st_mode)) ||
            (facts.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID)) != 0) {
            __builtin_trap();
        }
        if (S_ISDIR(facts.st_mode) && (facts.st_mode & S_IRWXU) != S_IRWXU) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    if (!refused && !InstallManifest::checkUnpacked(into, expected)) {
        const auto facts = InstallManifest::read(into / "share" / "orvane" / "orvane-manifest.json");
        if (!facts.version || *facts.version != expected) {
            __builtin_trap();
        }
    }
}

void checkPaths(std::string_view text) {
    const auto split = text.find('\0');
    const auto path = text.substr(0, split);
    const bool hasTarget = split != std::string_view::npos;
    const auto target = hasTarget ? text.substr(split + 1) : std::string_view();
    if (ArchiveUnpacker::pathRefusal(path)) {
        return;
    }
    const fs::path named{std::string(path)};
    if (named.is_absolute()) {
        __builtin_trap();
    }
    for (const auto& part : named) {
        if (part == "..") {
            __builtin_trap();
        }
    }
    if (!hasTarget || ArchiveUnpacker::linkRefusal(path, target)) {
        return;
    }
    const fs::path leads{std::string(target)};
    const auto resolved = (named.parent_path() / leads).lexically_normal();
    if (leads.is_absolute() || (!resolved.empty() && *resolved.begin() == "..")) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 256 * 1024) {
        return 0;
    }
    if ((data[0] & 1U) == 0) {
        unpackArchive(data + 1, size - 1);
    } else {
        checkPaths(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    return 0;
}
