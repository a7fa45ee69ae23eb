/*
 * Serves file requests by looking up the top folder of the request's volume number and handing the
 * request to a root object built for that one call. The table of tops starts with the home folder
 * and grows when volumes are listed, so a disk's number is answered only after a listing has
 * reported it. Watches take copies of the tops and of the kept-out folders instead of referring
 * back to the tree. Without a home folder the table stays empty, and requests that name a volume
 * end as not found.
 */
#include "platform/files/PosixFileTree.h"
#include "platform/account/HomeFolder.h"

#include "core/logging/LogSink.h"
#include "platform/files/FileTreeEventStream.h"
#include "platform/files/PosixRoot.h"
#include "platform/security/SecretFileFolder.h"
#include "platform/store/PreferencesSuite.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <dirent.h>

namespace ov {
namespace {

/// The program's name in the folders it keeps under the XDG folders.
constexpr const char* programFolderName = "orvane";

std::filesystem::path homeTrashOr(const std::optional<std::filesystem::path>& given,
                                  const std::optional<std::filesystem::path>& home) {
    if (given) {
        return *given;
    }
    // With no given folder, no desktop folder and no home, the last choice is
    // "/.local/share/Trash", so the trash member can be built even when nothing is shared.
    return FreedesktopTrash::homeTrashFolder().value_or(home.value_or("/") / ".local/share/Trash");
}

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An unset, empty or relative value counts as missing, so a caller keeps to its default place.
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::map<std::uint32_t, std::filesystem::path> homeTop(const std::optional<std::filesystem::path>& home) {
    if (!home) {
        return {};
    }
    return {{FileTreeVolume::homeID, *home}};
}

} // namespace

std::vector<std::filesystem::path> PosixFileTree::programFolders(const std::filesystem::path& logFolder) {
    std::vector<std::filesystem::path> folders{PreferencesSuite::defaultFolder(), logFolder.parent_path()};
    if (const auto secrets = SecretFileFolder::defaultFolder()) {
        folders.push_back(secrets->parent_path());
    }
    // Nothing of the program names its cache folder; it is where the desktop's rules put one.
    if (const auto cache = absoluteVariable("XDG_CACHE_HOME")) {
        folders.push_back(*cache / programFolderName);
    } else if (const auto home = homeFolder()) {
        folders.push_back(*home / ".cache" / programFolderName);
    }
    // A relative folder would depend on the working directory. The parent of a bare log folder
    // name, for example, is an empty path and is dropped here.
    std::erase_if(folders, [](const std::filesystem::path& folder) { return !folder.is_absolute(); });
    return folders;
}

std::vector<std::filesystem::path>
PosixFileTree::keptOutFolders(const std::filesystem::path& home, const std::vector<std::filesystem::path>& programFolders) {
    auto folders = programFolders;
    folders.push_back(home / ".var" / "app");
    folders.push_back(home / "snap");
    // The keyrings and the wallet live in the data folder, which is "~/.local/share" unless the
    // session moved it; both places are kept out.
    std::vector<std::filesystem::path> dataFolders{home / ".local" / "share"};
    if (const auto data = absoluteVariable("XDG_DATA_HOME")) {
        dataFolders.push_back(*data);
    }
    // With XDG_DATA_HOME as "/data" four folders are added, two under the home's data folder and
    // two under "/data"; if both places are the same, the pair is simply listed twice.
    for (const auto& data : dataFolders) {
        folders.push_back(data / "keyrings");
        folders.push_back(data / "kwalletd");
    }
    return folders;
}

// Members are set up in the order the class declares them: the kept-out list and the trash read
// `home_` and `options_`, so these two must stay declared before them.
PosixFileTree::PosixFileTree(LogSink& log, std::optional<std::filesystem::path> home, Options options)
    : log_(log), home_(std::move(home)), options_(std::move(options)),
      keptOut_(home_ ? keptOutFolders(*home_, options_.programFolders) : std::vector<std::filesystem::path>{}),
      trash_(homeTrashOr(options_.homeTrash, home_)), tops_(homeTop(home_)) {
    if (!home_) {
        log_.warning(LogCategory::permissions, "No home folder was found: file sharing shares nothing");
    }
}

PosixFileTree::~PosixFileTree() = default;

PosixRoot PosixFileTree::root(std::uint32_t volume) const {
    // The lookup works on a copy, so the iterator stays valid while another thread lists volumes.
    const auto tops = tops_.current();
    const auto top = tops.find(volume);
    // Entries exist only when there is a home folder, so passing this check is also what makes
    // `*home_` below valid.
    if (top == tops.end()) {
        throw FileTreeFailure(FileRequestOutcome::notFound);
    }
    // This machine has no application groups: every other application's data stays closed.
    return PosixRoot(top->second, OtherAppsData::make(*home_, {}, keptOut_, options_.programFolders),
                     options_.partFiles);
}

std::vector<FileTreeVolume> PosixFileTree::volumes(bool includingDisks) {
    if (!home_) {
        return {};
    }
    const auto found = FileTreeVolumes::find(*home_, includingDisks, options_.system);
    // Entries are added or overwritten, never removed, and the lock is taken only after the search
    // for disks has finished, so requests do not wait for it.
    tops_.withLock([&](std::map<std::uint32_t, std::filesystem::path>& tops) {
        for (const auto& entry : found) {
            tops.insert_or_assign(entry.volume.id, entry.top);
        }
    });
    std::vector<FileTreeVolume> volumes;
    volumes.reserve(found.size());
    for (const auto& entry : found) {
        volumes.push_back(entry.volume);
    }
    return volumes;
}

AsyncQueue<std::monostate> PosixFileTree::volumeChanges() { return FileTreeVolumes::changes(options_.mountInfo); }

std::vector<FileTreeItem> PosixFileTree::list(const FileTreeLocation& folder) {
    return root(folder.volume).list(folder);
}

FileTreeItem PosixFileTree::stat(const FileTreeLocation& location) { return root(location.volume).stat(location); }

std::shared_ptr<FileTreeReader> PosixFileTree::openForReading(const FileTreeLocation& file,
                                                              const FileTreeVersion& version) {
    return root(file.volume).openForReading(file, version);
}

std::shared_ptr<FileTreeUpload> PosixFileTree::beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                           std::uint64_t size, std::int64_t modified,
                                                           const std::optional<FileTreeReplacement>& replacing) {
    return root(folder.volume).beginUpload(folder, name, size, modified, replacing);
}

FileTreeItem PosixFileTree::makeFolder(const FileTreeLocation& parent, const FileItemName& name) {
    return root(parent.volume).makeFolder(parent, name);
}

FileTreeItem PosixFileTree::rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                                   const FileItemName& name) {
    // The item's volume alone picks the root; the destination is passed on whole, with its own
    // volume number not looked at here.
    return root(item.volume).rename(item, destination, name);
}

void PosixFileTree::trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) {
    root(item.volume).trash(item, version, trash_.remover());
}

std::shared_ptr<FileTreeWatch> PosixFileTree::watch(const std::vector<FileTreeVolume>& volumes,
                                                    ChangeHandler changed) {
    const auto tops = tops_.current();
    std::vector<FileTreeVolumes::Found> watched;
    std::map<std::uint32_t, std::filesystem::path> watchedTops;
    for (const auto& volume : volumes) {
        // A volume the table does not know is left out without an error, so the watch can cover
        // fewer volumes than were asked for, or none.
        if (const auto top = tops.find(volume.id); top != tops.end()) {
            watched.push_back(FileTreeVolumes::Found{volume, top->second});
            watchedTops.insert_or_assign(volume.id, top->second);
        }
    }
    // A followed folder is opened as a request opens it, with what is kept out looked up afresh;
    // the watch may outlive this tree, so it keeps copies of what that takes.
    auto open = [tops = std::move(watchedTops), home = home_.value_or(std::filesystem::path()), keptOut = keptOut_,
                 programFolders = options_.programFolders](std::uint32_t volume, const FilePath& path) {
        // This looks in the watch's own copy: a volume listed after the watch was made is not
        // found here.
        const auto top = tops.find(volume);
        if (top == tops.end()) {
            throw FileTreeFailure(FileRequestOutcome::notFound);
        }
        const FileTreeResolver resolver(top->second, OtherAppsData::make(home, {}, keptOut, programFolders));
        return resolver.openFolder(path);
    };
    return std::make_shared<FileTreeEventStream>(watched, std::move(changed), options_.maximumWatchedFolders,
                                                 std::move(open), options_.inotify, options_.mountInfo);
}

void PosixFileTree::readGuardedFolders(bool includingDisks) {
    if (!home_) {
        return;
    }
    std::vector<std::filesystem::path> folders{*home_ / "Desktop", *home_ / "Documents", *home_ / "Downloads"};
    if (includingDisks) {
        // Listing comes first because it fills the table; a copy of the table taken before it
        // would lack the disks it has just found.
        const auto volumes = this->volumes(true);
        const auto tops = tops_.current();
        for (const auto& volume : volumes) {
            if (volume.isHome()) {
                continue;
            }
            if (const auto top = tops.find(volume.id); top != tops.end()) {
                folders.push_back(top->second);
            }
        }
    }
    std::size_t failed = 0;
    for (const auto& folder : folders) {
        DIR* stream = ::opendir(folder.c_str());
        if (!stream) {
            ++failed;
            continue;
        }
        // One entry is read and dropped; whether a folder counts as open rests on opendir alone.
        [[maybe_unused]] const auto* first = ::readdir(stream);
        ::closedir(stream);
    }
    // With three home folders and one disk, of which one did not open, the line ends in "3 of 4
    // open".
    log_.info(LogCategory::permissions,
              "Read the shared folders the desktop guards: " + std::to_string(folders.size() - failed) + " of " +
                  std::to_string(folders.size()) + " open");
}

} // namespace ov
