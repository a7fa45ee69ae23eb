// A files connection reading hostile bytes from its computer, served by the display's file
// service over a populated file tree in memory (FuzzFileTree.h: the seeds' requests name its
// items, so lists, item answers, the read pump, uploads and their replies are reached). The first
// byte picks how the stream is cut into receives and whether it is sealed with the computer's key
// first (so that the message reader, the decoders and the service's requests behind the opener
// are reached) or fed as it is; the rest is the stream, as records of lengths taken from its own
// bytes. Access is allowed at once when the input's length is even, else the computer is told it
// is not shared and must ask. Time moves 100 ms with every receive, and the tree notes each change
// a request made to the service's watch, as the disk's watch would, so change notes are sent and
// paced. The connection must never crash and announce the end exactly once; the service must end
// once and leave no upload open.

#include "FuzzClock.h"
#include "FuzzConnection.h"
#include "FuzzFileTree.h"

#include "application/files/DisplayFileService.h"
#include "ports/files/FileTreeAccess.h"
#include "ports/files/FilesConnection.h"
#include "ports/files/FilesDiskQueue.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "transport/sealing/SealedChannel.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace ov;

using fuzzing::HeldChannel;
using fuzzing::QuietLog;

/// Disk work runs on the same context as the connection, one item a turn.
class ContextDisk final : public FilesDiskQueue {
public:
    explicit ContextDisk(asio::io_context& io) : io_(io) {}
    void post(Work work) override { asio::post(io_, std::move(work)); }

private:
    asio::io_context& io_;
};

FileTreeFolder folderOf(const FileTreeLocation& location) {
    return FileTreeFolder{location.volume, location.path};
}

FileTreeFolder parentOf(const FileTreeLocation& location) {
    auto names = location.path.names();
    if (!names.empty()) {
        names.pop_back();
    }
    std::vector<std::string> raw;
    for (const auto& name : names) {
        raw.push_back(name.rawValue());
    }
    return FileTreeFolder{location.volume, *FilePath::make(raw)};
}

/// The tree in memory, telling its watches of every change a request made, later on the context (as
/// a disk's watch tells its own queue): the folder a new item, a rename or a removal changed, or
/// everything when a folder went to the trash.
class NotingTree final : public FileTreeAccess {
public:
    NotingTree(std::shared_ptr<testing::FakeFileTree> tree, asio::io_context& io) : tree_(std::move(tree)), io_(io) {}

    std::vector<FileTreeVolume> volumes(bool includingDisks) override { return tree_->volumes(includingDisks); }
    AsyncQueue<std::monostate> volumeChanges() override { return tree_->volumeChanges(); }
    std::vector<FileTreeItem> list(const FileTreeLocation& folder) override { return tree_->list(folder); }
    FileTreeItem stat(const FileTreeLocation& location) override { return tree_->stat(location); }
    std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file,
                                                   const FileTreeVersion& version) override {
        return tree_->openForReading(file, version);
    }
    std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                std::uint64_t size, std::int64_t modified,
                                                const std::optional<FileTreeReplacement>& replacing) override {
        return std::make_shared<NotingUpload>(tree_->beginUpload(folder, name, size, modified, replacing), *this,
                                              folderOf(folder));
    }
    FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) override {
        auto made = tree_->makeFolder(parent, name);
        note(FileTreeChange::ofFolders({folderOf(parent)}));
        return made;
    }
    FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                        const FileItemName& name) override {
        auto moved = tree_->rename(item, destination, name);
        auto from = parentOf(item);
        auto to = FileTreeFolder{item.volume, destination.path};
        note(from == to ? FileTreeChange::ofFolders({from}) : FileTreeChange::ofFolders({from, to}));
        return moved;
    }
    void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) override {
        bool wasFolder = false;
        try {
            wasFolder = tree_->stat(item).isFolder;
        } catch (const FileTreeFailure&) {
            // The trash itself says what is wrong with the location.
        }
        tree_->trash(item, version);
        note(wasFolder ? FileTreeChange::all() : FileTreeChange::ofFolders({parentOf(item)}));
    }
    std::shared_ptr<FileTreeWatch> watch(const std::vector<FileTreeVolume>& volumes, ChangeHandler changed) override {
        return tree_->watch(volumes, std::move(changed));
    }
    void readGuardedFolders(bool includingDisks) override { tree_->readGuardedFolders(includingDisks); }

    void note(FileTreeChange change) {
        asio::post(io_, [tree = tree_, change = std::move(change)] { tree->emitChange(change); });
    }

    std::size_t openUploads() const { return tree_->openUploads(); }

private:
    class NotingUpload final : public FileTreeUpload {
    public:
        NotingUpload(std::shared_ptr<FileTreeUpload> upload, NotingTree& tree, FileTreeFolder folder)
            : upload_(std::move(upload)), tree_(tree), folder_(std::move(folder)) {}
        void write(std::span<const std::byte> bytes, std::uint64_t offset) override { upload_->write(bytes, offset); }
        FileTreeItem commit() override {
            auto item = upload_->commit();
            tree_.note(FileTreeChange::ofFolders({folder_}));
            return item;
        }
        void discard() override { upload_->discard(); }

    private:
        std::shared_ptr<FileTreeUpload> upload_;
        NotingTree& tree_;
        FileTreeFolder folder_;
    };

    std::shared_ptr<testing::FakeFileTree> tree_;
    asio::io_context& io_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // Files connections are always sealed: a plain stream reaches the opener as it is.
    const fuzzing::FuzzStream stream = fuzzing::streamFrom(std::span(data, size));

    asio::io_context io;
    auto clock = std::make_shared<fuzzing::SteppedClock>();
    auto channel = std::make_shared<HeldChannel>(io.get_executor());
    auto connection = TCPDisplayFilesConnection::make(
        channel, [](ByteChannel::Processed processed) { processed(std::nullopt); },
        wire::MessageReader(wire::WireRole::display, wire::MessageReader::Start::onChannel(wire::ChannelKind::files())),
        std::make_shared<SealedChannel>(fuzzing::displayKeys()),
        *PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 3)),
        io.get_executor(), 262'144, std::make_shared<QuietLog>());
    auto tree = std::make_shared<NotingTree>(fuzzing::populatedFileTree(), io);
    int ends = 0;
    auto service = DisplayFileService::make(
        connection, tree, clock, std::make_shared<ContextDisk>(io), std::make_shared<QuietLog>(),
        [](DisplayFileService& asked) { asked.allow({FileTreeVolume{.id = FileTreeVolume::homeID, .name = "home"}}); },
        [&ends](DisplayFileService&) { ++ends; }, 7);
    connection->attach(service);
    if (size % 2 == 0) {
        service->allow(tree->volumes(false));
    } else {
        service->awaitAsk();
    }

    fuzzing::feed(*channel, io, stream, [&clock] { clock->advance(TimeSpan::milliseconds(100)); });
    // The pacing of change notes and the deadline for an ask run out.
    clock->runOut(io, TimeSpan::seconds(1), 60);
    io.restart();
    io.run();
    if (ends != 1 || tree->openUploads() != 0) {
        __builtin_trap();
    }
    return 0;
}
