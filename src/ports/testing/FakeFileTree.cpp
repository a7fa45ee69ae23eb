/*
 * Keeps an in-memory file tree that answers requests by volume, path and item id and refuses stale
 * ones the way a file server would. One State holds the nodes, watches and counters under a single
 * mutex; uploads share ownership of it, watches refer to it weakly, and readers hold just a copy
 * of the contents. Requests take a planned failure first, then check the location and the version,
 * then act. The test's side edits the same nodes by plain path, and reports changes separately
 * through emitChange and announceVolumeChange.
 */
#include "ports/testing/FakeFileTree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace ov::testing {

namespace {

// Offsets are unsigned in the interface, but those that do not fit a signed 64-bit value are
// refused as invalid by reads and writes.
constexpr auto largestOffset = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

[[noreturn]] void fail(FileRequestOutcome outcome) { throw FileTreeFailure(outcome); }

// Writes eight bytes, lowest first: 258 becomes 2, 1 and six zeros. The unsigned copy makes the
// shifts well defined for negative values too.
void appendLittleEndian(FileTreeVersion& bytes, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int index = 0; index < 8; ++index) {
        bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bits >>= 8;
    }
}

} // namespace

// The methods take no lock; callers hold mutex, except the tree's constructor, where nothing is
// shared yet. Links run both ways, so a node's parent and name must agree with the entry in that
// parent's children.
struct FakeFileTree::State {
    struct Node {
        std::uint64_t id = 0;
        // 0 marks the top folder of a volume, which has no parent and is found through tops.
        std::uint64_t parent = 0;
        std::uint32_t volume = 0;
        std::string name;
        bool isFolder = false;
        std::string contents;
        std::int64_t modified = 0;
        std::int64_t created = 0;
        // The value of stamp at the last change to this node. For a folder, adding, removing or
        // renaming a direct child counts as a change.
        std::int64_t changeStamp = 0;
        std::map<std::string, std::uint64_t> children;
    };
    struct Located {
        std::uint64_t parent;
        std::uint64_t item;
    };

    mutable std::mutex mutex;
    std::map<std::uint64_t, Node> nodes;
    std::map<std::uint32_t, std::uint64_t> tops;
    std::vector<FileTreeVolume> volumes;
    // Ids are not reused, so an item made again at an old path can be told from the one before it.
    // Starting above 0 leaves 0 free to mean a volume's root or no item.
    std::uint64_t nextId = 100;
    std::int64_t stamp = 0;
    std::optional<FileRequestOutcome> failNext;
    std::vector<std::string> trashed;
    // Raised by beginUpload and lowered once by commit or discard. An upload dropped without
    // either stays counted.
    std::size_t openUploads = 0;
    std::uint64_t nextWatch = 1;
    // This map and the two below share the watch id as key, and cancelling a watch erases it from
    // all three.
    std::map<std::uint64_t, ChangeHandler> watches;
    std::map<std::uint64_t, std::vector<std::uint32_t>> watchedVolumes;
    std::map<std::uint64_t, std::vector<FileTreeFolder>> followedFolders;
    std::vector<AsyncQueue<std::monostate>::Feeder> volumeFeeders;
    int guardedReads = 0;

    // Clears the failure before throwing, so one operation fails and the next runs normally.
    // Reads, writes and commits on an already open reader or upload do not take it.
    void consumeFailure() {
        if (failNext) {
            const auto outcome = *failNext;
            failNext.reset();
            fail(outcome);
        }
    }

    const FileTreeVolume& volumeOf(std::uint32_t id) const {
        const auto found = std::find_if(volumes.begin(), volumes.end(), [id](const auto& v) { return v.id == id; });
        if (found == volumes.end()) {
            fail(FileRequestOutcome::notFound);
        }
        return *found;
    }

    // Expects the name to be free in the parent, as nothing here checks for a duplicate. The new
    // node and its parent each take a new stamp: with stamp at 4 the node gets 5 and the parent 6,
    // so a version of the parent taken earlier no longer matches.
    std::uint64_t add(std::uint64_t parent, std::uint32_t volume, std::string name, bool isFolder, std::string contents,
                      std::int64_t modified) {
        const auto id = nextId++;
        nodes[id] = Node{id, parent, volume, name, isFolder, std::move(contents), modified, modified, ++stamp, {}};
        if (parent != 0) {
            nodes.at(parent).children[std::move(name)] = id;
            nodes.at(parent).changeStamp = ++stamp;
        }
        return id;
    }

    // Removes the whole subtree, children before their folder.
    void remove(std::uint64_t id) {
        auto& node = nodes.at(id);
        // Loops over a copy, because each nested call erases its entry from the real children map.
        for (const auto& [name, child] : std::map(node.children)) {
            remove(child);
        }
        // Unlinked while the node still exists, since its name is the key in the parent's map.
        if (node.parent != 0) {
            nodes.at(node.parent).children.erase(node.name);
            nodes.at(node.parent).changeStamp = ++stamp;
        }
        nodes.erase(id);
    }

    // Follows the first count names from the top folder. Each has to be a folder; a missing name
    // or a file on the way gives notFound. A count of 0 returns the top itself.
    std::uint64_t walk(std::uint32_t volume, const FilePath& path, std::size_t count) const {
        // Called for its check alone: an unknown volume fails with notFound before tops.at could
        // throw a different exception.
        volumeOf(volume);
        auto current = tops.at(volume);
        for (std::size_t index = 0; index < count; ++index) {
            const auto& children = nodes.at(current).children;
            const auto child = children.find(path.names()[index].rawValue());
            if (child == children.end() || !nodes.at(child->second).isFolder) {
                fail(FileRequestOutcome::notFound);
            }
            current = child->second;
        }
        return current;
    }

    // Resolves a location that must be a folder. The root is named by item 0 and any other id with
    // it is invalid. Elsewhere the id has to match what stands at the path: if folder 101 was
    // removed and made again as 105, a location still holding 101 gives moved.
    std::uint64_t openFolder(const FileTreeLocation& location) const {
        if (location.path.isRoot() && location.item != 0) {
            fail(FileRequestOutcome::invalid);
        }
        const auto folder = walk(location.volume, location.path, location.path.names().size());
        if (!location.path.isRoot() && folder != location.item) {
            fail(FileRequestOutcome::moved);
        }
        return folder;
    }

    // Resolves a location that may be a file or a folder, together with its parent. The root has
    // no parent and gives an empty result, which callers must handle. All names but the last must
    // be folders; the last is looked up in the parent and compared by id.
    std::optional<Located> openParent(const FileTreeLocation& location) const {
        const auto& names = location.path.names();
        if (names.empty()) {
            if (location.item != 0) {
                fail(FileRequestOutcome::invalid);
            }
            return std::nullopt;
        }
        const auto parent = walk(location.volume, location.path, names.size() - 1);
        if (location.item == 0) {
            fail(FileRequestOutcome::invalid);
        }
        const auto& children = nodes.at(parent).children;
        const auto child = children.find(names.back().rawValue());
        if (child == children.end()) {
            fail(FileRequestOutcome::notFound);
        }
        if (child->second != location.item) {
            fail(FileRequestOutcome::moved);
        }
        return Located{parent, child->second};
    }

    // Packs the modified time, the size (for a folder, its number of children) and the change
    // stamp into 24 bytes. The stamp makes versions differ even when the time and size are equal,
    // as when "abc" is changed to "abd".
    FileTreeVersion version(const Node& node) const {
        FileTreeVersion bytes;
        appendLittleEndian(bytes, node.modified);
        appendLittleEndian(bytes, static_cast<std::int64_t>(node.isFolder ? node.children.size() : node.contents.size()));
        appendLittleEndian(bytes, node.changeStamp);
        return bytes;
    }

    FileTreeItem item(std::uint64_t id) const {
        const auto& node = nodes.at(id);
        const bool isTop = node.parent == 0;
        // A top folder is shown with id 0 and its volume's name, matching the root locations that
        // openFolder and openParent accept. Its node has a real id and an empty name, which stay
        // internal.
        FileTreeItem result{.id = isTop ? 0 : node.id,
                            .name = isTop ? volumeOf(node.volume).name : node.name,
                            .isFolder = node.isFolder,
                            .size = std::nullopt,
                            .modified = node.modified,
                            .created = node.created,
                            .version = version(node),
                            .isHidden = !isTop && node.name.starts_with('.'),
                            .isReadOnly = volumeOf(node.volume).isReadOnly};
        if (!node.isFolder) {
            result.size = node.contents.size();
        }
        return result;
    }

    // The test side's lookup: it returns 0 for a missing item instead of failing, and the last
    // name may be a file. An empty path gives the top folder.
    std::uint64_t nodeAt(std::uint32_t volume, const std::vector<std::string>& path) const {
        auto current = tops.at(volume);
        for (const auto& name : path) {
            const auto& children = nodes.at(current).children;
            const auto child = children.find(name);
            if (child == children.end()) {
                return 0;
            }
            current = child->second;
        }
        return current;
    }

    // Reuses the names that exist and adds the rest: for A/B with A present, just B is made. An
    // empty path returns the top folder.
    std::uint64_t makeFolders(std::uint32_t volume, const std::vector<std::string>& path) {
        auto current = tops.at(volume);
        for (const auto& name : path) {
            const auto& children = nodes.at(current).children;
            const auto child = children.find(name);
            current = child != children.end() ? child->second : add(current, volume, name, true, {}, 0);
        }
        return current;
    }

    FileTreeLocation locationOf(std::uint32_t volume, const std::vector<std::string>& path, std::uint64_t id) const {
        return FileTreeLocation{volume, FilePath::make(path).value(), id};
    }
};

// Reads from its own snapshot of the contents, so changing or removing the file afterwards does
// not affect an open reader.
class FakeFileTree::Reader final : public FileTreeReader {
public:
    explicit Reader(std::shared_ptr<const std::string> contents) : contents_(std::move(contents)) {}

    std::size_t read(std::span<std::byte> buffer, std::uint64_t offset) override {
        std::shared_ptr<const std::string> contents;
        {
            const std::lock_guard lock(mutex_);
            // The copied pointer keeps the contents alive through the memcpy, even if close runs
            // on another thread after the lock is released.
            contents = contents_;
        }
        // A closed reader and a buffer without memory both give cancelled.
        if (!contents || buffer.data() == nullptr) {
            fail(FileRequestOutcome::cancelled);
        }
        if (offset > largestOffset) {
            fail(FileRequestOutcome::invalid);
        }
        // Returning here also keeps the subtraction below from wrapping. With 10 bytes, a buffer
        // of 4 at offset 8 gets 2, and a read at offset 10 gets 0, the end of the file.
        if (offset >= contents->size()) {
            return 0;
        }
        const auto count = std::min<std::size_t>(buffer.size(), contents->size() - offset);
        std::memcpy(buffer.data(), contents->data() + offset, count);
        return count;
    }
    void close() override {
        const std::lock_guard lock(mutex_);
        contents_.reset();
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const std::string> contents_;
};

// Gathers the bytes in its own buffer; the tree shows nothing of them before commit. Its own mutex
// and the tree's are taken one after the other, never together, and open_ ensures that the upload
// finishes once.
class FakeFileTree::Upload final : public FileTreeUpload {
public:
    Upload(std::shared_ptr<State> state, FileTreeLocation folder, FileItemName name, std::uint64_t size,
           std::int64_t modified, std::optional<FileTreeReplacement> replacing)
        : state_(std::move(state)), folder_(std::move(folder)), name_(std::move(name)), size_(size),
          modified_(modified), replacing_(std::move(replacing)) {}

    void write(std::span<const std::byte> bytes, std::uint64_t offset) override {
        const std::lock_guard lock(mutex_);
        if (!open_ || bytes.data() == nullptr) {
            fail(FileRequestOutcome::cancelled);
        }
        // The size is compared before it is subtracted, so size_ - bytes.size() cannot wrap. With
        // a declared size of 10, 4 bytes fit at offset 6 but not at 7.
        if (offset > largestOffset || bytes.size() > size_ || offset > size_ - bytes.size()) {
            fail(FileRequestOutcome::invalid);
        }
        // Writes may come in any order. The buffer grows to the furthest byte written, and a gap
        // is filled with zero bytes until its own write arrives.
        if (contents_.size() < offset + bytes.size()) {
            contents_.resize(offset + bytes.size());
        }
        std::memcpy(contents_.data() + offset, bytes.data(), bytes.size());
    }

    FileTreeItem commit() override {
        std::string contents;
        {
            const std::lock_guard lock(mutex_);
            if (!open_) {
                fail(FileRequestOutcome::cancelled);
            }
            // The upload is finished from here on, even if a check below fails: another commit
            // gives cancelled and discard does nothing.
            open_ = false;
            contents = std::move(contents_);
        }
        const std::lock_guard lock(state_->mutex);
        --state_->openUploads;
        // Negative times must be whole multiples of 1'000'000'000: -2'000'000'000 passes, while
        // -1'500'000'000 leaves a remainder of -500'000'000 and is refused.
        if (modified_ < 0 && modified_ % 1'000'000'000 != 0) {
            fail(FileRequestOutcome::invalid);
        }
        // Resolved again because the folder may have been moved or removed since beginUpload.
        const auto folder = state_->openFolder(folder_);
        const auto& children = state_->nodes.at(folder).children;
        const auto existing = children.find(name_.rawValue());
        if (replacing_) {
            // A replacement has to find the same item in the same version; if it has gone, been
            // replaced or been changed, the result is conflict and the tree is left as it is.
            if (existing == children.end() || existing->second != replacing_->item ||
                state_->version(state_->nodes.at(existing->second)) != replacing_->version) {
                fail(FileRequestOutcome::conflict);
            }
            // Frees the name before the new file is added. The new file gets its own id, so
            // locations that hold the old one give moved.
            state_->remove(existing->second);
        } else if (existing != children.end()) {
            fail(FileRequestOutcome::exists);
        }
        const auto id = state_->add(folder, folder_.volume, name_.rawValue(), false, std::move(contents), modified_);
        return state_->item(id);
    }

    // May be called repeatedly or after commit; the early return keeps openUploads from being
    // lowered twice.
    void discard() override {
        {
            const std::lock_guard lock(mutex_);
            if (!open_) {
                return;
            }
            open_ = false;
            contents_.clear();
        }
        const std::lock_guard lock(state_->mutex);
        --state_->openUploads;
    }

private:
    std::shared_ptr<State> state_;
    FileTreeLocation folder_;
    FileItemName name_;
    std::uint64_t size_;
    std::int64_t modified_;
    std::optional<FileTreeReplacement> replacing_;
    std::mutex mutex_;
    bool open_ = true;
    std::string contents_;
};

// Holds the state weakly, so a watch does not keep the tree alive. Once the state is gone, follow
// returns false, following returns 0 and cancel does nothing.
class FakeFileTree::Watch final : public FileTreeWatch {
public:
    Watch(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    bool follow(const FileTreeLocation& folder) override {
        const auto state = state_.lock();
        if (!state) {
            return false;
        }
        const std::lock_guard lock(state->mutex);
        const auto volumes = state->watchedVolumes.find(id_);
        // The entry is missing after cancel, so a cancelled watch follows nothing more. A folder
        // on a volume the watch was not given is refused as well.
        if (volumes == state->watchedVolumes.end() ||
            std::find(volumes->second.begin(), volumes->second.end(), folder.volume) == volumes->second.end()) {
            return false;
        }
        try {
            state->openFolder(folder);
        } catch (const FileTreeFailure&) {
            return false;
        }
        // The root of a watched volume is accepted but not recorded, so it does not add to
        // following. A folder followed twice is recorded once.
        if (!folder.path.isRoot()) {
            auto& followed = state->followedFolders[id_];
            const FileTreeFolder wanted{folder.volume, folder.path};
            if (std::find(followed.begin(), followed.end(), wanted) == followed.end()) {
                followed.push_back(wanted);
            }
        }
        return true;
    }
    /// The followed folders that still stand where they were followed, as a real watch counts them.
    std::size_t following() const override {
        const auto state = state_.lock();
        if (!state) {
            return 0;
        }
        const std::lock_guard lock(state->mutex);
        const auto followed = state->followedFolders.find(id_);
        if (followed == state->followedFolders.end()) {
            return 0;
        }
        // Goes by path, not by id: a followed folder that is removed stops counting, and one made
        // again at the same path counts again.
        return static_cast<std::size_t>(std::count_if(followed->second.begin(), followed->second.end(), [&](const auto& folder) {
            try {
                state->walk(folder.volume, folder.path, folder.path.names().size());
                return true;
            } catch (const FileTreeFailure&) {
                return false;
            }
        }));
    }
    void cancel() override {
        if (const auto state = state_.lock()) {
            const std::lock_guard lock(state->mutex);
            state->watches.erase(id_);
            state->watchedVolumes.erase(id_);
            state->followedFolders.erase(id_);
        }
    }

private:
    std::weak_ptr<State> state_;
    std::uint64_t id_;
};

FakeFileTree::FakeFileTree() : state_(std::make_shared<State>()) {
    // A volume needs both its entry in volumes and a top folder in tops, because walk reads the
    // two together. The home volume's top is the first node and gets id 100.
    state_->volumes.push_back(FileTreeVolume{FileTreeVolume::homeID, "Home", 1'000'000'000, 500'000'000, false});
    state_->tops[FileTreeVolume::homeID] = state_->add(0, FileTreeVolume::homeID, "", true, {}, 0);
}

// The home volume is always listed; the others appear when disks are asked for.
std::vector<FileTreeVolume> FakeFileTree::volumes(bool includingDisks) {
    const std::lock_guard lock(state_->mutex);
    std::vector<FileTreeVolume> result;
    for (const auto& volume : state_->volumes) {
        if (volume.isHome() || includingDisks) {
            result.push_back(volume);
        }
    }
    return result;
}

// Each call returns a queue of its own, whose feeder stays registered for the life of the state.
AsyncQueue<std::monostate> FakeFileTree::volumeChanges() {
    AsyncQueue<std::monostate> queue;
    const std::lock_guard lock(state_->mutex);
    state_->volumeFeeders.push_back(queue.feeder());
    return queue;
}

std::vector<FileTreeItem> FakeFileTree::list(const FileTreeLocation& folder) {
    const std::lock_guard lock(state_->mutex);
    // Taken before the location is checked, so a planned failure wins over an error in the request
    // itself.
    state_->consumeFailure();
    const auto id = state_->openFolder(folder);
    std::vector<FileTreeItem> items;
    // The children are a map, so items come out ordered by name.
    for (const auto& [name, child] : state_->nodes.at(id).children) {
        items.push_back(state_->item(child));
    }
    return items;
}

FileTreeItem FakeFileTree::stat(const FileTreeLocation& location) {
    const std::lock_guard lock(state_->mutex);
    state_->consumeFailure();
    const auto located = state_->openParent(location);
    // For the root, a walk of no names returns the top folder and still reports an unknown volume
    // as notFound.
    return state_->item(located ? located->item : state_->walk(location.volume, location.path, 0));
}

std::shared_ptr<FileTreeReader> FakeFileTree::openForReading(const FileTreeLocation& file, const FileTreeVersion& version) {
    const std::lock_guard lock(state_->mutex);
    state_->consumeFailure();
    const auto located = state_->openParent(file);
    if (!located) {
        fail(FileRequestOutcome::invalid);
    }
    const auto& node = state_->nodes.at(located->item);
    if (node.isFolder) {
        fail(FileRequestOutcome::invalid);
    }
    // The caller must name the version it saw; any change since then gives changed instead of the
    // new contents.
    if (state_->version(node) != version) {
        fail(FileRequestOutcome::changed);
    }
    return std::make_shared<Reader>(std::make_shared<const std::string>(node.contents));
}

std::shared_ptr<FileTreeUpload> FakeFileTree::beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                          std::uint64_t size, std::int64_t modified,
                                                          const std::optional<FileTreeReplacement>& replacing) {
    const std::lock_guard lock(state_->mutex);
    state_->consumeFailure();
    // Called for its checks, with the result unused, since commit resolves the folder again. A
    // name already in use is also left to commit.
    state_->openFolder(folder);
    const auto& volume = state_->volumeOf(folder.volume);
    if (volume.isReadOnly) {
        fail(FileRequestOutcome::denied);
    }
    // Compares with the volume's fixed figure, which uploads do not reduce.
    if (volume.available < size) {
        fail(FileRequestOutcome::noSpace);
    }
    // Counted after the last check, so a refused upload leaves openUploads unchanged.
    ++state_->openUploads;
    return std::make_shared<Upload>(state_, folder, name, size, modified, replacing);
}

FileTreeItem FakeFileTree::makeFolder(const FileTreeLocation& parent, const FileItemName& name) {
    const std::lock_guard lock(state_->mutex);
    state_->consumeFailure();
    const auto folder = state_->openFolder(parent);
    if (state_->volumeOf(parent.volume).isReadOnly) {
        fail(FileRequestOutcome::denied);
    }
    if (state_->nodes.at(folder).children.contains(name.rawValue())) {
        fail(FileRequestOutcome::exists);
    }
    return state_->item(state_->add(folder, parent.volume, name.rawValue(), true, {}, 0));
}

// Moves and renames in one step. The item keeps its id and its children, so its new location is
// the new path with the same id.
FileTreeItem FakeFileTree::rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                                  const FileItemName& name) {
    const std::lock_guard lock(state_->mutex);
    state_->consumeFailure();
    const auto located = state_->openParent(item);
    if (!located) {
        fail(FileRequestOutcome::invalid);
    }
    auto target = destination;
    // The item's volume overrides the one in the destination, so a move stays within one volume.
    target.volume = item.volume;
    const auto folder = state_->openFolder(target);
    // The item's own present name counts as taken, so renaming it to the same name in the same
    // folder gives exists.
    if (state_->nodes.at(folder).children.contains(name.rawValue())) {
        fail(FileRequestOutcome::exists);
    }
    // Climbs from the destination to the top, whose parent is 0, to stop a folder from being moved
    // into itself or below. With B (102) inside A (101), moving A into B meets 102 and then 101,
    // the item itself, and is refused.
    for (auto ancestor = folder; ancestor != 0; ancestor = state_->nodes.at(ancestor).parent) {
        if (ancestor == located->item) {
            fail(FileRequestOutcome::invalid);
        }
    }
    auto& node = state_->nodes.at(located->item);
    // Must come before the name is overwritten, since the old name is the key to erase.
    state_->nodes.at(located->parent).children.erase(node.name);
    state_->nodes.at(located->parent).changeStamp = ++state_->stamp;
    node.name = name.rawValue();
    node.parent = folder;
    node.changeStamp = ++state_->stamp;
    state_->nodes.at(folder).children[node.name] = node.id;
    state_->nodes.at(folder).changeStamp = ++state_->stamp;
    return state_->item(node.id);
}

// Without a version the item is removed whatever its state; with one, it must match. A folder goes
// with all it contains, but just its own name is recorded.
void FakeFileTree::trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) {
    const std::lock_guard lock(state_->mutex);
    state_->consumeFailure();
    const auto located = state_->openParent(item);
    if (!located) {
        fail(FileRequestOutcome::invalid);
    }
    if (version && state_->version(state_->nodes.at(located->item)) != *version) {
        fail(FileRequestOutcome::changed);
    }
    state_->trashed.push_back(state_->nodes.at(located->item).name);
    state_->remove(located->item);
}

std::shared_ptr<FileTreeWatch> FakeFileTree::watch(const std::vector<FileTreeVolume>& volumes, ChangeHandler changed) {
    const std::lock_guard lock(state_->mutex);
    const auto id = state_->nextWatch++;
    state_->watches[id] = std::move(changed);
    // Creates the entry even for an empty volume list, so follow and the test's queries can tell a
    // live watch from a cancelled one.
    auto& watched = state_->watchedVolumes[id];
    for (const auto& volume : volumes) {
        watched.push_back(volume.id);
    }
    return std::make_shared<Watch>(state_, id);
}

void FakeFileTree::readGuardedFolders(bool) {
    const std::lock_guard lock(state_->mutex);
    ++state_->guardedReads;
}

void FakeFileTree::addDisk(FileTreeVolume volume) {
    const std::lock_guard lock(state_->mutex);
    // Read before the volume is moved into the list. Adding a disk announces nothing; the test
    // calls announceVolumeChange for that.
    const auto id = volume.id;
    state_->volumes.push_back(std::move(volume));
    state_->tops[id] = state_->add(0, id, "", true, {}, 0);
}

FileTreeLocation FakeFileTree::addFolder(std::uint32_t volume, const std::vector<std::string>& path) {
    const std::lock_guard lock(state_->mutex);
    return state_->locationOf(volume, path, state_->makeFolders(volume, path));
}

// The path needs at least one name, since its last element is taken as the file. Missing parent
// folders are made. The name should be free, which replaceFile sees to by removing the old item
// first.
FileTreeLocation FakeFileTree::addFile(std::uint32_t volume, const std::vector<std::string>& path, std::string contents,
                                       std::int64_t modified) {
    const std::lock_guard lock(state_->mutex);
    const auto parent = state_->makeFolders(volume, std::vector(path.begin(), path.end() - 1));
    const auto id = state_->add(parent, volume, path.back(), false, std::move(contents), modified);
    return state_->locationOf(volume, path, id);
}

// Puts a new item at the path, so a location held from before gives moved, unlike changeFile,
// which keeps the id. The lock is released before addFile, which takes it itself.
FileTreeLocation FakeFileTree::replaceFile(std::uint32_t volume, const std::vector<std::string>& path,
                                           std::string contents) {
    {
        const std::lock_guard lock(state_->mutex);
        if (const auto old = state_->nodeAt(volume, path)) {
            state_->remove(old);
        }
    }
    return addFile(volume, path, std::move(contents));
}

// Keeps the id and the modified time; the new stamp alone is enough to make an earlier version
// stale. The item must exist, because nodeAt's 0 is no key in nodes and at would throw.
void FakeFileTree::changeFile(std::uint32_t volume, const std::vector<std::string>& path, std::string contents) {
    const std::lock_guard lock(state_->mutex);
    auto& node = state_->nodes.at(state_->nodeAt(volume, path));
    node.contents = std::move(contents);
    node.changeStamp = ++state_->stamp;
}

std::optional<std::string> FakeFileTree::contents(std::uint32_t volume, const std::vector<std::string>& path) const {
    const std::lock_guard lock(state_->mutex);
    const auto id = state_->nodeAt(volume, path);
    if (id == 0 || state_->nodes.at(id).isFolder) {
        return std::nullopt;
    }
    return state_->nodes.at(id).contents;
}

std::optional<FileTreeItem> FakeFileTree::itemAt(std::uint32_t volume, const std::vector<std::string>& path) const {
    const std::lock_guard lock(state_->mutex);
    const auto id = state_->nodeAt(volume, path);
    return id == 0 ? std::nullopt : std::optional(state_->item(id));
}

std::vector<std::string> FakeFileTree::trashed() const {
    const std::lock_guard lock(state_->mutex);
    return state_->trashed;
}

std::size_t FakeFileTree::openUploads() const {
    const std::lock_guard lock(state_->mutex);
    return state_->openUploads;
}

std::size_t FakeFileTree::activeWatches() const {
    const std::lock_guard lock(state_->mutex);
    return state_->watches.size();
}

std::vector<std::vector<FileTreeFolder>> FakeFileTree::followedFolders() const {
    const std::lock_guard lock(state_->mutex);
    std::vector<std::vector<FileTreeFolder>> followed;
    // Goes through watchedVolumes because a watch has no entry in followedFolders until it follows
    // a folder below the root. The result has one list per live watch, in order of creation, and
    // lines up with watchedVolumes().
    for (const auto& [id, volumes] : state_->watchedVolumes) {
        const auto folders = state_->followedFolders.find(id);
        followed.push_back(folders == state_->followedFolders.end() ? std::vector<FileTreeFolder>{} : folders->second);
    }
    return followed;
}

std::vector<std::vector<std::uint32_t>> FakeFileTree::watchedVolumes() const {
    const std::lock_guard lock(state_->mutex);
    std::vector<std::vector<std::uint32_t>> watched;
    for (const auto& [id, volumes] : state_->watchedVolumes) {
        watched.push_back(volumes);
    }
    return watched;
}

int FakeFileTree::guardedFolderReads() const {
    const std::lock_guard lock(state_->mutex);
    return state_->guardedReads;
}

// Replaces a planned failure that has not been used yet.
void FakeFileTree::failNextOperation(FileRequestOutcome outcome) {
    const std::lock_guard lock(state_->mutex);
    state_->failNext = outcome;
}

// Tells each live watch, whatever volumes it was given, and does not alter the tree. Handlers are
// copied and called without the lock, so they may call back into the tree or cancel a watch; one
// cancelled during the loop is still called for this change.
void FakeFileTree::emitChange(const FileTreeChange& change) {
    std::vector<ChangeHandler> handlers;
    {
        const std::lock_guard lock(state_->mutex);
        for (const auto& [id, handler] : state_->watches) {
            handlers.push_back(handler);
        }
    }
    for (const auto& handler : handlers) {
        handler(change);
    }
}

void FakeFileTree::announceVolumeChange() {
    std::vector<AsyncQueue<std::monostate>::Feeder> feeders;
    {
        const std::lock_guard lock(state_->mutex);
        // Copied for the same reason as the handlers in emitChange: pushing may wake code that
        // uses the tree, and the mutex must be free by then.
        feeders = state_->volumeFeeders;
    }
    for (const auto& feeder : feeders) {
        feeder.push(std::monostate{});
    }
}

} // namespace ov::testing
