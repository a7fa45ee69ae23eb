// The display's file service over the real file tree and a disk pool of its own, on a folder whose
// uploads keep their bytes in named part files (as on a file system without anonymous files): an
// upload left open when the computer goes leaves nothing in the person's folder, also when the
// service and with it the pool have gone before the pool came to the discard.

#include "application/files/DisplayFileService.h"
#include "application/files/RecordingFilesConnection.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/files/IdleDiskPool.h"
#include "platform/files/PosixFileTree.h"
#include "platform/files/PosixFileUpload.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::upload_part_file_cleanup_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using wire::FilesRequest;

/// The part files of uploads in `folder`.
std::vector<std::string> partFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(PosixFileUpload::temporaryPrefix)) {
            names.push_back(name);
        }
    }
    return names;
}

template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// Disk work that waits until the test lets it go, holding the pool's only thread meanwhile.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return isOpen_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        isOpen_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool isOpen_ = false;
};

struct UploadPartFileCleanup : ::testing::Test {
    testing::TemporaryFolder folder;
    fs::path home = folder.path() / "home";
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    StepExecutor timers;
    VirtualClock clock_{timers};
    std::shared_ptr<VirtualClock> clock{std::shared_ptr<VirtualClock>(), &clock_};
    asio::io_context queue;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(queue);
    std::thread queueThread;
    std::shared_ptr<FileTreeAccess> tree;

    void SetUp() override {
        fs::create_directories(home / "Documents");
        PosixFileTree::Options options;
        options.homeTrash = folder.path() / "Trash";
        options.partFiles = PosixFileUpload::PartFiles::named;
        tree = std::make_shared<PosixFileTree>(*log, home, std::move(options));
        queueThread = std::thread([this] { queue.run(); });
    }
    void TearDown() override {
        work.reset();
        queueThread.join();
    }

    /// Runs `step` on the connection's queue and waits for it.
    template <class Step> auto onQueue(Step step) {
        std::packaged_task<decltype(step())()> task(std::move(step));
        auto result = task.get_future();
        asio::post(queue, [&task] { task(); });
        return result.get();
    }
};

TEST_F(UploadPartFileCleanup, AnUploadOpenWhenTheComputerGoesLeavesNoPartFileEvenWhenItsServiceAndDiskPoolHaveGone) {
    auto connection = std::make_shared<testing::RecordingConnection>(queue.get_executor());
    auto disk = std::make_shared<IdleDiskPool>(1);
    std::weak_ptr<DisplayFileService> weakService;
    {
        auto service = DisplayFileService::make(connection, tree, clock, disk, log, nullptr, nullptr, 77);
        weakService = service;
        const auto volumes = tree->volumes(false);
        ASSERT_FALSE(volumes.empty());
        onQueue([&] {
            connection->attach(service);
            service->allow(volumes);
            return 0;
        });
        onQueue([&] {
            connection->request(FilesRequest{
                1, FilesRequest::Upload{{FileTreeVolume::homeID, {}, 0}, "movie.bin", 10, 0, std::nullopt}});
            return 0;
        });
    }
    const auto answered = [&] {
        return onQueue([&] {
            for (const auto& message : connection->messages) {
                if (const auto* reply = std::get_if<wire::FilesReply>(&message.value); reply && reply->id == 1) {
                    return std::optional(reply->outcome);
                }
            }
            return std::optional<wire::WireFileOutcome>();
        });
    };
    ASSERT_TRUE(eventually([&] { return answered().has_value(); }));
    ASSERT_EQ(answered(), wire::WireFileOutcome::ok);
    ASSERT_EQ(partFilesIn(home).size(), 1u) << "the upload keeps its bytes in a named part file";
    // The pool is busy when the computer goes: the discard waits behind other work, and the service,
    // the pool's only owner, is let go before the pool comes to it.
    const auto gate = std::make_shared<Gate>();
    // Should the test stop early, the pool's thread is let go all the same.
    const std::shared_ptr<void> opening(nullptr, [gate](void*) { gate->open(); });
    disk->post([gate] { gate->wait(); });
    onQueue([&] {
        connection->close();
        return 0;
    });
    onQueue([] { return 0; });
    disk.reset();
    ASSERT_TRUE(eventually([&] { return weakService.expired(); })) << "the service was kept";
    gate->open();

    EXPECT_TRUE(eventually([&] { return partFilesIn(home).empty(); })) << "a part file was left in the home folder";
    EXPECT_FALSE(fs::exists(home / "movie.bin"));
}

} // namespace
} // namespace ov::upload_part_file_cleanup_test
