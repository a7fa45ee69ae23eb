// The display's file service behind the real listener on a loopback address, its network work on a
// runtime of two threads, with a disk that does not write until the test lets it: uploads held up
// by the disk never take a thread that every session shares. Reads of two computers at once, their
// pieces read on the disk threads while the ones before are written, arrive whole.

#include "transport/integration/support/LoopbackListenerFixture.h"

#include "application/files/DisplayFileService.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/files/FilesDiskQueue.h"
#include "ports/testing/FakeFileTree.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ov::slow_disk_upload_loopback_test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using computer::TestComputerConnection;
using wire::FilesMessage;
using wire::FilesReply;
using wire::FilesRequest;

constexpr std::size_t mebibyte = 1'048'576;
constexpr std::size_t readPiece = DisplayFileService::pieceLength;

/// The fake tree, whose uploads write only once the disk is let go: until then every write waits,
/// as it would on a disk busy with others at the idle priority.
class SlowDiskTree final : public FileTreeAccess {
public:
    std::vector<FileTreeVolume> volumes(bool includingDisks) override { return tree->volumes(includingDisks); }
    AsyncQueue<std::monostate> volumeChanges() override { return tree->volumeChanges(); }
    std::vector<FileTreeItem> list(const FileTreeLocation& folder) override { return tree->list(folder); }
    FileTreeItem stat(const FileTreeLocation& location) override { return tree->stat(location); }
    std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file, const FileTreeVersion& version) override {
        return tree->openForReading(file, version);
    }
    std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name, std::uint64_t size,
                                                std::int64_t modified,
                                                const std::optional<FileTreeReplacement>& replacing) override {
        return std::make_shared<Upload>(*this, tree->beginUpload(folder, name, size, modified, replacing));
    }
    FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) override {
        return tree->makeFolder(parent, name);
    }
    FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination, const FileItemName& name) override {
        return tree->rename(item, destination, name);
    }
    void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) override { tree->trash(item, version); }
    std::shared_ptr<FileTreeWatch> watch(const std::vector<FileTreeVolume>& volumes, ChangeHandler changed) override {
        return tree->watch(volumes, std::move(changed));
    }
    void readGuardedFolders(bool includingDisks) override { tree->readGuardedFolders(includingDisks); }

    /// The disk catches up: every write waiting goes through, and later ones at once.
    void letGo() {
        const std::lock_guard lock(mutex_);
        isLetGo_ = true;
        changed_.notify_all();
    }
    /// Whether `count` writes wait for the disk within 20 s.
    bool waitForWaitingWrites(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return waiting_ >= count; });
    }

    const std::shared_ptr<testing::FakeFileTree> tree = std::make_shared<testing::FakeFileTree>();

private:
    class Upload final : public FileTreeUpload {
    public:
        Upload(SlowDiskTree& disk, std::shared_ptr<FileTreeUpload> upload) : disk_(disk), upload_(std::move(upload)) {}
        void write(std::span<const std::byte> bytes, std::uint64_t offset) override {
            {
                std::unique_lock lock(disk_.mutex_);
                ++disk_.waiting_;
                disk_.changed_.notify_all();
                disk_.changed_.wait(lock, [&] { return disk_.isLetGo_; });
                --disk_.waiting_;
            }
            upload_->write(bytes, offset);
        }
        FileTreeItem commit() override { return upload_->commit(); }
        void discard() override { upload_->discard(); }

    private:
        SlowDiskTree& disk_;
        std::shared_ptr<FileTreeUpload> upload_;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    bool isLetGo_ = false;
    int waiting_ = 0;
};

/// Disk work on a few threads of its own, at the test's own priority: what it waits for is the gate
/// above, not a busy machine.
class DiskThreads final : public FilesDiskQueue {
public:
    void post(Work work) override { asio::post(pool_, std::move(work)); }

private:
    asio::thread_pool pool_{4};
};

Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    }
    return bytes;
}

struct SlowDiskUploads : testing::LoopbackListenerFixture<> {
    /// One computer's session and its files connection, served by the display's file service.
    struct Computer {
        wire::SessionToken token = wire::SessionToken::random();
        std::unique_ptr<TestComputerConnection> control;
        std::shared_ptr<DisplayPeerConnection> peer;
        std::unique_ptr<TestComputerConnection> files;
        std::shared_ptr<TCPDisplayFilesConnection> connection;
        std::shared_ptr<DisplayFileService> service;

        /// The display's reply to request `id`, past the access state and anything else before it.
        FilesReply replyTo(std::uint32_t id) {
            for (;;) {
                auto received = files->receiveFiles();
                if (const auto* message = std::get_if<FilesMessage>(&received)) {
                    if (const auto* reply = std::get_if<FilesReply>(&message->value); reply && reply->id == id) {
                        return *reply;
                    }
                }
            }
        }
    };

    void SetUp() override {
        LoopbackListenerFixture::SetUp();
        requireEncryption(true);
    }

    /// The service and its connection hold each other until the connection's closure reaches the
    /// service on the connection's queue: every connection is closed and that closure told before
    /// the runtime stops, whatever the display had read of the computer's own close by then.
    void TearDown() override {
        for (const auto& connection : arrived) {
            connection->close(ConnectionClosureCause::closedByThisDisplay(ConnectionCloseReason::sessionEnded));
            std::promise<void> told;
            asio::post(connection->queue(), [&told] { told.set_value(); });
            EXPECT_EQ(told.get_future().wait_for(20s), std::future_status::ready) << "the closure was never told";
        }
        arrived.clear();
        LoopbackListenerFixture::TearDown();
    }

    /// A new computer with a session and a files connection, allowed to the home folder.
    Computer arrive() {
        Computer computer;
        const auto seed = identities.makeSeed();
        computer.control = connect();
        if (!computer.control->openSealed(computer.token, true, displayKey).session) {
            throw std::runtime_error("the sealed session was refused");
        }
        computer.peer = nextAccepted();
        if (!computer.peer) {
            throw std::runtime_error("the listener ended");
        }
        computer.peer->admitFilesConnections(*identities.identityKey(seed));
        computer.files = connect();
        computer.files->openFiles(computer.token, seed, displayKey);
        auto connection = next(computer.peer->incomingFilesConnections()).value_or(nullptr);
        computer.connection = std::dynamic_pointer_cast<TCPDisplayFilesConnection>(connection);
        if (!computer.connection) {
            throw std::runtime_error("no files connection reached the session");
        }
        computer.service = DisplayFileService::make(connection, disk, clock, pool, log, nullptr, nullptr);
        connection->attach(computer.service);
        {
            const std::lock_guard lock(arrivedMutex);
            arrived.push_back(computer.connection);
        }
        computer.service->allow(disk->volumes(false));
        return computer;
    }

    std::shared_ptr<SlowDiskTree> disk = std::make_shared<SlowDiskTree>();
    std::shared_ptr<DiskThreads> pool = std::make_shared<DiskThreads>();
    /// Every files connection the display took (one computer arrives on a thread of its own).
    std::mutex arrivedMutex;
    std::vector<std::shared_ptr<TCPDisplayFilesConnection>> arrived;
};

TEST_F(SlowDiskUploads, WhileEveryThreadOfTheRuntimeHasAnUploadHeldUpByTheDiskAnotherComputerIsServed) {
    // As many uploads as the runtime has threads, each far larger than a connection reads ahead.
    constexpr std::size_t chunks = 40;
    const wire::FileAddress home{FileTreeVolume::homeID, {}, 0};
    std::vector<Computer> uploaders;
    std::vector<Bytes> files;
    for (std::uint8_t seed = 1; seed <= 2; ++seed) {
        auto computer = arrive();
        files.push_back(pattern(chunks * mebibyte, seed));
        computer.files->sendFiles(FilesMessage{FilesRequest{
            1, FilesRequest::Upload{home, "upload-" + std::to_string(seed) + ".bin", files.back().size(), 0, std::nullopt}}});
        ASSERT_EQ(computer.replyTo(1).outcome, wire::WireFileOutcome::ok);
        uploaders.push_back(std::move(computer));
    }
    std::vector<std::future<void>> senders;
    std::future<std::pair<Computer, FilesReply>> served;
    // Should the test stop early, the disk catches up before the threads are waited for.
    const std::shared_ptr<void> catchUp(nullptr, [this](void*) { disk->letGo(); });
    for (std::size_t i = 0; i < uploaders.size(); ++i) {
        senders.push_back(std::async(std::launch::async, [&computer = uploaders[i], &file = files[i]] {
            for (std::size_t piece = 0; piece < chunks; ++piece) {
                computer.files->sendFileContent({1, piece * mebibyte}, std::span(file).subspan(piece * mebibyte, mebibyte));
            }
        }));
    }

    // Both uploads are stuck behind their first write. Each stops where its connection stops
    // reading; one that went on reading regardless would take the whole upload into memory and
    // then wait for the disk on a thread of the runtime.
    ASSERT_TRUE(disk->waitForWaitingWrites(2));
    for (auto& computer : uploaders) {
        ASSERT_TRUE(eventually([&] {
            return computer.connection->isReadingHeld() || computer.service->tally().bytesIn > 32 * mebibyte;
        }));
        EXPECT_TRUE(computer.connection->isReadingHeld());
        EXPECT_LE(computer.service->tally().bytesIn, 3 * mebibyte) << "no more than one read's worth is taken";
    }

    // Another computer comes, is allowed and has its folder listed, the disk still holding the others
    // (a runtime whose threads all wait would never answer it: the wait has a deadline).
    served = std::async(std::launch::async, [&] {
        auto other = arrive();
        other.files->sendFiles(FilesMessage{FilesRequest{5, FilesRequest::List{home, std::nullopt}}});
        auto listed = other.replyTo(5);
        return std::pair{std::move(other), std::move(listed)};
    });
    ASSERT_EQ(served.wait_for(20s), std::future_status::ready) << "the other computer was not served";
    const auto listed = served.get().second;
    EXPECT_EQ(listed.outcome, wire::WireFileOutcome::ok);
    EXPECT_TRUE(listed.items);

    // The disk catches up: the uploads go on where they stopped and land whole.
    disk->letGo();
    for (auto& sender : senders) {
        sender.get();
    }
    for (std::size_t i = 0; i < uploaders.size(); ++i) {
        uploaders[i].files->sendFiles(FilesMessage{FilesRequest{2, FilesRequest::Commit{1}}});
        const auto committed = uploaders[i].replyTo(2);
        ASSERT_EQ(committed.outcome, wire::WireFileOutcome::ok);
        const auto contents = disk->tree->contents(FileTreeVolume::homeID, {committed.item->name});
        ASSERT_TRUE(contents);
        EXPECT_TRUE(std::equal(contents->begin(), contents->end(), files[i].begin(), files[i].end(),
                               [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
        EXPECT_EQ(uploaders[i].service->tally().bytesIn, files[i].size());
    }
}


TEST_F(SlowDiskUploads, TwoComputersReadingAtOnceGetEveryByteInOrderEachReadAnsweredAfterItsLastPiece) {
    struct Reader {
        Computer computer;
        Bytes file;
        std::string name;
    };
    std::vector<Reader> readers;
    for (std::uint8_t seed = 1; seed <= 2; ++seed) {
        Reader reader{arrive(), pattern(5 * readPiece + 777 * seed, seed), "read-" + std::to_string(seed) + ".bin"};
        disk->tree->addFile(FileTreeVolume::homeID, {reader.name}, std::string(reader.file.begin(), reader.file.end()));
        readers.push_back(std::move(reader));
    }
    // Each computer asks for its file twice, the second time past its end, on a thread of its own.
    std::vector<std::future<void>> reads;
    for (auto& reader : readers) {
        reads.push_back(std::async(std::launch::async, [&reader, this] {
            const auto item = *disk->tree->itemAt(FileTreeVolume::homeID, {reader.name});
            const wire::FileAddress address{FileTreeVolume::homeID, {reader.name}, item.id};
            const auto version = *wire::FileVersion::make(item.version);
            const std::uint64_t start = readPiece / 2;
            for (std::uint32_t id = 1; id <= 2; ++id) {
                SCOPED_TRACE(reader.name + " read " + std::to_string(id));
                const auto length = static_cast<std::uint32_t>(id == 1 ? reader.file.size() - start : reader.file.size());
                reader.computer.files->sendFiles(FilesMessage{FilesRequest{id, FilesRequest::Read{address, version, start, length}}});
                Bytes received;
                for (;;) {
                    auto message = reader.computer.files->receiveFiles();
                    if (const auto* content = std::get_if<TestComputerConnection::ReceivedFileContent>(&message)) {
                        ASSERT_EQ(content->header.request, id);
                        ASSERT_EQ(content->header.offset, start + received.size());
                        ASSERT_LE(content->bytes.size(), readPiece);
                        received.insert(received.end(), content->bytes.begin(), content->bytes.end());
                        continue;
                    }
                    const auto* reply = std::get_if<FilesReply>(&std::get<FilesMessage>(message).value);
                    if (reply && reply->id == id) {
                        EXPECT_EQ(reply->outcome, wire::WireFileOutcome::ok);
                        EXPECT_EQ(reply->length, reader.file.size() - start);
                        break;
                    }
                }
                EXPECT_TRUE(std::equal(received.begin(), received.end(), reader.file.begin() + start, reader.file.end()));
                EXPECT_EQ(received.size(), reader.file.size() - start);
            }
        }));
    }
    for (auto& read : reads) {
        ASSERT_EQ(read.wait_for(60s), std::future_status::ready) << "a read never finished";
        read.get();
    }
}

} // namespace
} // namespace ov::slow_disk_upload_loopback_test
