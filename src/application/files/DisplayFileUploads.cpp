// Uploads: an open upload's chunks are written as they come, one after another on the disk queue,
// the connection reading no more until they are; a commit of exactly the announced size makes the
// file, and anything else leaves none behind.

#include "application/files/DisplayFileService.h"

#include "ports/files/FilesDiskQueue.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <asio/post.hpp>

#include <deque>
#include <exception>
#include <mutex>

namespace ov {
/// Runs one upload's work items one after another on the disk queue, in the order given. Shared:
/// the turn it queues on the disk keeps it, and may outlast the service that posted its work.
///
/// The chain keeps the disk queue too, so that a queue whose service has gone still runs what the
/// chain queued before: a discard queued as the connection ends must run, or an upload's named
/// part file would stay in the person's folder. The queue and the turn waiting in it hold each
/// other only until the turn has run.
class DisplayFileService::UploadChain : public std::enable_shared_from_this<UploadChain> {
public:
    UploadChain(std::shared_ptr<FileTreeUpload> upload, std::shared_ptr<FilesDiskQueue> disk)
        : upload(std::move(upload)), disk_(std::move(disk)) {}

    void post(FilesDiskQueue::Work work) {
        {
            const std::lock_guard lock(mutex_);
            pending_.push_back(std::move(work));
            if (running_) {
                return;
            }
            running_ = true;
        }
        disk_->post([self = shared_from_this()] { self->drain(); });
    }

    std::optional<FileRequestOutcome> failure() const {
        const std::lock_guard lock(mutex_);
        return failure_;
    }
    void fail(FileRequestOutcome outcome) {
        const std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = outcome;
        }
    }

    const std::shared_ptr<FileTreeUpload> upload;

private:
    void drain() {
        for (;;) {
            FilesDiskQueue::Work work;
            {
                const std::lock_guard lock(mutex_);
                if (pending_.empty()) {
                    running_ = false;
                    return;
                }
                work = std::move(pending_.front());
                pending_.pop_front();
            }
            work();
        }
    }

    const std::shared_ptr<FilesDiskQueue> disk_;
    mutable std::mutex mutex_;
    std::deque<FilesDiskQueue::Work> pending_;
    bool running_ = false;
    std::optional<FileRequestOutcome> failure_;
};

void DisplayFileService::openUpload(std::uint32_t request, std::uint64_t size, std::string path,
                                    std::shared_ptr<FileTreeUpload> upload, bool isCancelled) {
    auto chain = std::make_shared<UploadChain>(std::move(upload), disk_);
    if (admit(request, Upload{chain, size, 0, std::move(path)}, isCancelled)) {
        reply(wire::FilesReply{.id = request, .outcome = wire::WireFileOutcome::ok});
    }
}

void DisplayFileService::discardUpload(UploadChain& chain) {
    chain.post([chain = &chain] { chain->upload->discard(); });
}

void DisplayFileService::filesConnectionDidReceive(FilesConnection&, const wire::FileContent& content) {
    const auto id = content.header.request;
    const auto offset = content.header.offset;
    const auto count = static_cast<std::uint64_t>(content.bytes.size());
    enum class Verdict { write, ignore, outside };
    std::shared_ptr<UploadChain> chain;
    const auto verdict = state_.withLock([&](State& state) {
        if (std::holds_alternative<Ended>(state.access)) {
            return Verdict::ignore;
        }
        const auto open = state.open.find(id);
        if (open == state.open.end() || !std::holds_alternative<Upload>(open->second)) {
            return Verdict::outside;
        }
        auto& upload = std::get<Upload>(open->second);
        if (offset != upload.received || count > upload.size - upload.received) {
            return Verdict::outside;
        }
        upload.received += count;
        state.tally.bytesIn += count;
        chain = upload.chain;
        return Verdict::write;
    });
    if (verdict == Verdict::ignore) {
        return;
    }
    if (verdict == Verdict::outside) {
        violation("file content outside an open upload");
        return;
    }
    if (chain->failure() || count == 0) {
        return;
    }
    // The chunk's bytes live only during this call: the disk gets its own copy, and the connection
    // reads no more of the computer's bytes until it is written. The hold goes with the write, also
    // when the write is dropped unrun.
    auto bytes = chunkBuffer();
    bytes.assign(content.bytes.begin(), content.bytes.end());
    chain->post([self = shared_from_this(), chain = chain.get(), bytes = std::move(bytes), offset,
                 hold = connection_->holdReading()]() mutable {
        if (!chain->failure()) {
            try {
                chain->upload->write(std::as_bytes(std::span(bytes)), offset);
            } catch (const FileTreeFailure& failure) {
                chain->fail(failure.outcome());
                chain->upload->discard();
            }
        }
        // The buffer is back before the connection reads on, ready for the next chunk.
        self->recycle(std::move(bytes));
        hold.release();
    });
}

std::vector<std::uint8_t> DisplayFileService::chunkBuffer() {
    const std::lock_guard lock(spareMutex_);
    return std::exchange(spare_, {});
}

void DisplayFileService::recycle(std::vector<std::uint8_t> buffer) {
    buffer.clear();
    const std::lock_guard lock(spareMutex_);
    if (buffer.capacity() > spare_.capacity()) {
        spare_ = std::move(buffer);
    }
}

void DisplayFileService::commit(const wire::FilesRequest& request, std::uint32_t upload) {
    // The identifier leaves the open requests whatever it named; only an upload is committed.
    auto taken = state_.withLock([&](State& state) -> std::optional<Upload> {
        const auto open = state.open.find(upload);
        if (open == state.open.end()) {
            return std::nullopt;
        }
        std::optional<Upload> entry;
        if (auto* named = std::get_if<Upload>(&open->second)) {
            entry = std::move(*named);
        }
        state.open.erase(open);
        return entry;
    });
    if (!taken) {
        throw FileTreeFailure(FileRequestOutcome::invalid, "it names no open upload");
    }
    auto& entry = *taken;
    const auto id = request.id;
    const auto refused = [&](const FileTreeFailure& failure) { refuse(id, Asked{"commit", entry.path}, failure); };
    if (const auto failure = entry.chain->failure()) {
        refused(FileTreeFailure(*failure));
        return;
    }
    if (entry.received != entry.size) {
        entry.chain->post([chain = entry.chain.get()] { chain->upload->discard(); });
        refused(FileTreeFailure(FileRequestOutcome::invalid, "fewer or more bytes came than were announced"));
        return;
    }
    state_.withLock([&](State& state) { state.working.insert_or_assign(id, false); });
    entry.chain->post(
        [self = shared_from_this(), chain = entry.chain, id, what = Asked{"commit", std::move(entry.path)}] {
            Outcome<FileTreeItem> result = FileTreeFailure(FileRequestOutcome::failed);
            if (const auto failure = chain->failure()) {
                result = FileTreeFailure(*failure);
            } else {
                try {
                    result = chain->upload->commit();
                } catch (const FileTreeFailure& failure) {
                    result = failure;
                } catch (const std::exception&) {
                }
            }
            auto queue = self->connection_->queue();
            asio::post(queue, [self = std::move(self), id, what = std::move(what), result = std::move(result)] {
                self->state_.withLock([&](State& state) { state.working.erase(id); });
                if (const auto* failed = std::get_if<FileTreeFailure>(&result)) {
                    self->refuse(id, what, *failed);
                } else {
                    self->answerItem(id, what, std::get<FileTreeItem>(result));
                }
            });
        });
}

} // namespace ov
