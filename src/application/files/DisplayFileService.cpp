// One piece: every request family (browse, read, upload, change notes) runs on one connection
// context and its strand, and shares its approval, its tally, its answers in flight and the read
// pump's pooled buffers; split by family, each part would reach all of these through the others.

#include "application/files/DisplayFileService.h"

#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/identity/RandomBytes.h"
#include "core/logging/LogSink.h"
#include "ports/files/FilesDiskQueue.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesChanged.h"
#include "wire/files/FilesLimits.h"
#include "wire/files/FilesMessage.h"

#include <asio/execution/blocking.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <string>

namespace ov {
namespace {

using Op = wire::FilesRequest::Op;

static_assert(static_cast<int>(FileRequestOutcome::failed) == static_cast<int>(wire::WireFileOutcome::failed));
static_assert(static_cast<int>(FileRequestOutcome::cancelled) == static_cast<int>(wire::WireFileOutcome::cancelled));

wire::WireFileOutcome wireOutcome(FileRequestOutcome outcome) noexcept {
    return static_cast<wire::WireFileOutcome>(static_cast<int>(outcome));
}

std::uint32_t randomEpoch() {
    for (;;) {
        std::uint32_t epoch = 0;
        RandomBytes::fill(reinterpret_cast<std::uint8_t*>(&epoch), sizeof epoch);
        if (epoch != 0) {
            return epoch;
        }
    }
}

FileTreeVersion versionOf(const wire::FileVersion& version) {
    const auto bytes = version.bytes();
    return FileTreeVersion(bytes.begin(), bytes.end());
}

FileItemName validName(const std::string& name) {
    auto valid = FileItemName::make(name);
    if (!valid) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    return std::move(*valid);
}

} // namespace

/// One read's pieces: a few buffers (room for the sealing's header, the chunk prefix, the file's
/// bytes, room for the tag) that go round from the disk to the connection and back, so that the
/// next piece is read while the last ones are sealed and written. Pieces are read one after another
/// by one turn on the disk queue at a time and handed to the connection in the order read; once
/// the read is over, its answer follows the last piece. Touched under `mutex`, except a piece's
/// buffer, which only the stage that holds the piece touches.
class DisplayFileService::ReadPump {
public:
    static constexpr std::size_t piecesAhead = DisplayFileService::piecesInFlight;
    enum class Where { free, reading, ready, sending };
    struct Piece {
        std::vector<std::uint8_t> buffer;
        std::size_t count = 0;
        Where where = Where::free;
    };

    ReadPump(std::weak_ptr<DisplayFileService> service, std::uint32_t request, std::size_t length)
        : service(std::move(service)), request(request), length(length) {}
    ReadPump(const ReadPump&) = delete;
    ReadPump& operator=(const ReadPump&) = delete;
    ~ReadPump() {
        if (auto owner = service.lock()) {
            for (auto& piece : pieces) {
                owner->keepPieceBuffer(std::move(piece.buffer));
            }
        }
    }

    /// A free piece, marked as being read; none when every piece is on its way or the read is over.
    std::optional<std::size_t> takeFree() {
        if (end) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < piecesAhead; ++index) {
            if (pieces[index].where == Where::free) {
                pieces[index].where = Where::reading;
                return index;
            }
        }
        return std::nullopt;
    }
    void pushReady(std::size_t index) {
        pieces[index].where = Where::ready;
        ready[(readyFirst + readyCount) % piecesAhead] = index;
        ++readyCount;
    }
    std::size_t popReady() {
        const auto index = ready[readyFirst];
        readyFirst = (readyFirst + 1) % piecesAhead;
        --readyCount;
        pieces[index].where = Where::sending;
        ++sending;
        return index;
    }
    /// Whether the connection's queue has something to do (pieces to send, the answer) and no piece
    /// on its way will ask it when written; marks the ask as made.
    bool takeDrainTurn() {
        if (isDrainDue || (readyCount == 0 && (!end || isAnswered))) {
            return false;
        }
        if (sending > 0) {
            return false;
        }
        isDrainDue = true;
        return true;
    }

    const std::weak_ptr<DisplayFileService> service;
    const std::uint32_t request;
    /// The most file bytes a piece carries.
    const std::size_t length;

    std::mutex mutex;
    std::array<Piece, piecesAhead> pieces;
    std::array<std::size_t, piecesAhead> ready{};
    std::size_t readyFirst = 0;
    std::size_t readyCount = 0;
    std::size_t sending = 0;
    /// A turn on the disk queue is queued or running.
    bool isReading = false;
    /// A drain of the ready pieces is queued on the connection's queue.
    bool isDrainDue = false;
    /// How the read ended, once it has: no piece is read any more.
    std::optional<FileRequestOutcome> end;
    bool isAnswered = false;
};

/// Runs one upload's work items one after another on the disk queue, in the order given.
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

std::shared_ptr<DisplayFileService> DisplayFileService::make(std::shared_ptr<FilesConnection> connection,
                                                             std::shared_ptr<FileTreeAccess> tree,
                                                             std::shared_ptr<ClockService> clock,
                                                             std::shared_ptr<FilesDiskQueue> disk,
                                                             std::shared_ptr<LogSink> log, Callback asked,
                                                             Callback ended, std::optional<std::uint32_t> epoch) {
    return std::shared_ptr<DisplayFileService>(new DisplayFileService(
        std::move(connection), std::move(tree), std::move(clock), std::move(disk), std::move(log), std::move(asked),
        std::move(ended), epoch && *epoch != 0 ? *epoch : randomEpoch()));
}

DisplayFileService::DisplayFileService(std::shared_ptr<FilesConnection> connection,
                                       std::shared_ptr<FileTreeAccess> tree, std::shared_ptr<ClockService> clock,
                                       std::shared_ptr<FilesDiskQueue> disk, std::shared_ptr<LogSink> log,
                                       Callback asked, Callback ended, std::uint32_t epoch)
    : connection_(std::move(connection)), tree_(std::move(tree)), clock_(std::move(clock)), disk_(std::move(disk)),
      log_(std::move(log)), asked_(std::move(asked)), ended_(std::move(ended)), epoch_(epoch),
      pieceQueue_(asio::prefer(connection_->queue(), asio::execution::blocking.never)), state_(State{}) {
    sparePieces_.reserve(2 * piecesInFlight);
}

DisplayFileService::~DisplayFileService() {
    if (auto watch = state_.withLock([](State& state) { return std::exchange(state.watch, nullptr); })) {
        watch->cancel();
    }
}

DisplayFileService::Tally DisplayFileService::tally() const {
    return state_.withLock([](const State& state) { return state.tally; });
}

void DisplayFileService::onQueue(std::function<void(DisplayFileService&)> work) {
    asio::post(connection_->queue(), [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

bool DisplayFileService::isEnded() const {
    return state_.withLock([](const State& state) { return std::holds_alternative<Ended>(state.access); });
}

std::optional<std::vector<FileTreeVolume>> DisplayFileService::allowedVolumes() const {
    return state_.withLock([](const State& state) -> std::optional<std::vector<FileTreeVolume>> {
        if (const auto* allowed = std::get_if<Allowed>(&state.access)) {
            return allowed->volumes;
        }
        return std::nullopt;
    });
}

// MARK: access

void DisplayFileService::awaitAsk() {
    onQueue([](DisplayFileService& self) {
        const auto deadline = self.clock_->now() + askDeadline;
        const bool told = self.state_.withLock([](State& state) {
            if (std::holds_alternative<Ended>(state.access)) {
                return false;
            }
            state.access = NotShared{};
            return true;
        });
        if (told) {
            self.send(wire::FilesAccessState::notShared());
        }
        auto timer = spawnTask(self.connection_->queue(), [weak = self.weak_from_this(), clock = self.clock_,
                                                           deadline]() -> asio::awaitable<void> {
            try {
                co_await clock->sleep(deadline);
            } catch (const std::exception&) {
                // An interrupted wait still ends a computer that never asked.
            }
            auto service = weak.lock();
            if (!service) {
                co_return;
            }
            const bool silent = service->state_.withLock(
                [](const State& state) { return std::holds_alternative<NotShared>(state.access); });
            if (silent) {
                service->log_->info(LogCategory::displaySession,
                                    "Closed a files connection: the computer did not ask for access within 10 s");
                service->finish();
                service->connection_->close();
            }
        });
        timer.release();
    });
}

void DisplayFileService::filesConnectionDidAsk(FilesConnection&) {
    const bool accepted = state_.withLock([](State& state) {
        if (std::holds_alternative<NotShared>(state.access)) {
            state.access = AwaitingApproval{};
            return true;
        }
        ++state.tally.ignoredAsks;
        return false;
    });
    if (accepted && asked_) {
        asked_(*this);
    }
}

void DisplayFileService::awaitApproval() {
    onQueue([](DisplayFileService& self) {
        if (!self.isEnded()) {
            self.send(wire::FilesAccessState::awaitingApproval());
        }
    });
}

void DisplayFileService::allow(std::vector<FileTreeVolume> volumes) {
    onQueue([volumes = std::move(volumes)](DisplayFileService& self) {
        const auto turn = self.state_.withLock([&](State& state) -> std::optional<std::uint64_t> {
            if (std::holds_alternative<Ended>(state.access)) {
                return std::nullopt;
            }
            state.access = Allowed{volumes};
            return ++state.watchesAsked;
        });
        if (!turn) {
            return;
        }
        self.send(wire::FilesAccessState::allowed(self.epoch_, roots(volumes)));
        // Setting up a watch opens the volumes' tops: that is disk work too. Two quick allows set
        // theirs up side by side, so the later list wins by its turn, not by which is ready last.
        self.disk_->post([self = self.shared_from_this(), volumes, turn = *turn] {
            auto watch = self->tree_->watch(
                volumes, [weak = self->weak_from_this(), queue = self->connection_->queue()](const FileTreeChange& change) {
                    asio::post(queue, [weak, change] {
                        if (auto service = weak.lock()) {
                            service->watchChanged(change);
                        }
                    });
                });
            auto replaced = self->state_.withLock([&](State& state) -> std::shared_ptr<FileTreeWatch> {
                if (std::holds_alternative<Ended>(state.access) || turn < state.watchTurn) {
                    return std::exchange(watch, nullptr);
                }
                state.watchTurn = turn;
                return std::exchange(state.watch, std::move(watch));
            });
            if (replaced) {
                replaced->cancel();
            }
        });
    });
}

void DisplayFileService::end(wire::FilesAccessState answer) {
    onQueue([answer = std::move(answer)](DisplayFileService& self) {
        if (self.isEnded()) {
            return;
        }
        self.send(answer);
        self.finish();
        self.connection_->close();
    });
}

void DisplayFileService::send(const wire::FilesAccessState& state) { connection_->send(wire::FilesMessage{state}); }

std::vector<wire::FileRoot> DisplayFileService::roots(const std::vector<FileTreeVolume>& volumes) {
    std::vector<wire::FileRoot> roots;
    for (const auto& volume : volumes) {
        if (!wire::FilesLimits::isValidName(volume.name)) {
            continue;
        }
        roots.push_back(wire::FileRoot{volume.id,
                                       volume.isHome() ? wire::WireFileRootKind::home : wire::WireFileRootKind::disk,
                                       volume.name, volume.capacity, volume.available, volume.isReadOnly});
    }
    return roots;
}

std::optional<wire::FileItem> DisplayFileService::fileItem(const FileTreeItem& item) {
    auto version = wire::FileVersion::make(item.version);
    if (!version || !wire::FilesLimits::isValidName(item.name)) {
        return std::nullopt;
    }
    return wire::FileItem{item.id,
                          item.name,
                          item.isFolder ? wire::WireFileItemKind::folder : wire::WireFileItemKind::file,
                          item.size,
                          item.modified,
                          item.created,
                          *version,
                          item.isHidden,
                          item.isReadOnly};
}

// MARK: requests

void DisplayFileService::filesConnectionDidReceive(FilesConnection&, const wire::FilesRequest& request) {
    enum class Verdict { serve, early, ignore };
    const auto verdict = state_.withLock([](State& state) {
        if (std::holds_alternative<Ended>(state.access)) {
            return Verdict::ignore;
        }
        if (!std::holds_alternative<Allowed>(state.access)) {
            return Verdict::early;
        }
        ++state.tally.requests;
        return Verdict::serve;
    });
    if (verdict == Verdict::ignore) {
        return;
    }
    if (verdict == Verdict::early) {
        violation("a request before access was allowed");
        return;
    }
    if (const auto* cancel = std::get_if<wire::FilesRequest::Cancel>(&request.operation)) {
        this->cancel(cancel->request);
        return;
    }
    enum class Check { fine, reused, crowded };
    const auto check = state_.withLock([&](const State& state) {
        if (state.open.contains(request.id) || state.working.contains(request.id)) {
            return Check::reused;
        }
        return state.working.size() >= maximumWaiting ? Check::crowded : Check::fine;
    });
    if (check == Check::reused) {
        violation("a request whose identifier is open");
        return;
    }
    if (check == Check::crowded) {
        violation("more than 32 requests waiting on the disk");
        return;
    }
    const auto volumes = allowedVolumes().value_or(std::vector<FileTreeVolume>{});
    try {
        perform(request, volumes);
    } catch (const FileTreeFailure& failure) {
        refuse(request.id, wire::FilesRequest::op(request.operation), failure.outcome());
    }
}

FileTreeLocation DisplayFileService::location(const wire::FileAddress& address,
                                              const std::vector<FileTreeVolume>& volumes) const {
    const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                     [&](const FileTreeVolume& v) { return v.id == address.root; });
    if (volume == volumes.end()) {
        throw FileTreeFailure(FileRequestOutcome::notFound);
    }
    auto path = FilePath::make(address.path);
    if (!path) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    return FileTreeLocation{volume->id, std::move(*path), address.item};
}

void DisplayFileService::perform(const wire::FilesRequest& request, const std::vector<FileTreeVolume>& volumes) {
    const auto id = request.id;
    const auto weak = weak_from_this();
    std::visit(
        [&](const auto& operation) {
            using T = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<T, wire::FilesRequest::List>) {
                list(request, location(operation.address, volumes), operation.cursor.value_or(0));
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Stat>) {
                const auto at = location(operation.address, volumes);
                onDisk<FileTreeItem>(
                    request, [at](FileTreeAccess& tree) { return tree.stat(at); },
                    [this, id](FileTreeItem item, bool) { answerItem(id, Op::stat, item); });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Read>) {
                const auto at = location(operation.address, volumes);
                const auto version = versionOf(operation.version);
                onDisk<std::shared_ptr<FileTreeReader>>(
                    request, [at, version](FileTreeAccess& tree) { return tree.openForReading(at, version); },
                    [this, request](std::shared_ptr<FileTreeReader> reader, bool isCancelled) {
                        openRead(request, std::move(reader), isCancelled);
                    });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Upload>) {
                const auto parent = location(operation.parent, volumes);
                const auto name = validName(operation.name);
                std::optional<FileTreeReplacement> replacing;
                if (operation.replaces) {
                    replacing = FileTreeReplacement{operation.replaces->item, versionOf(operation.replaces->version)};
                }
                const auto size = operation.size;
                const auto modified = operation.modified;
                onDisk<std::shared_ptr<FileTreeUpload>>(
                    request,
                    [parent, name, size, modified, replacing](FileTreeAccess& tree) {
                        return tree.beginUpload(parent, name, size, modified, replacing);
                    },
                    [this, id, size](std::shared_ptr<FileTreeUpload> upload, bool isCancelled) {
                        auto chain = std::make_shared<UploadChain>(std::move(upload), disk_);
                        if (admit(id, Upload{chain, size, 0}, isCancelled)) {
                            reply(wire::FilesReply{.id = id, .outcome = wire::WireFileOutcome::ok});
                        }
                    });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Commit>) {
                commit(request, operation.upload);
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Folder>) {
                const auto parent = location(operation.parent, volumes);
                const auto name = validName(operation.name);
                onDisk<FileTreeItem>(
                    request, [parent, name](FileTreeAccess& tree) { return tree.makeFolder(parent, name); },
                    [this, id](FileTreeItem item, bool) { answerItem(id, Op::folder, item); });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Rename>) {
                const auto item = location(operation.address, volumes);
                const auto destination =
                    location(wire::FileAddress{operation.address.root, operation.to.path, operation.to.item}, volumes);
                const auto name = validName(operation.to.name);
                onDisk<FileTreeItem>(
                    request,
                    [item, destination, name](FileTreeAccess& tree) { return tree.rename(item, destination, name); },
                    [this, id](FileTreeItem moved, bool) { answerItem(id, Op::rename, moved); });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Trash>) {
                const auto item = location(operation.address, volumes);
                std::optional<FileTreeVersion> version;
                if (operation.version) {
                    version = versionOf(*operation.version);
                }
                onDisk<std::monostate>(
                    request,
                    [item, version](FileTreeAccess& tree) {
                        tree.trash(item, version);
                        return std::monostate{};
                    },
                    [this, id](std::monostate, bool) {
                        reply(wire::FilesReply{.id = id, .outcome = wire::WireFileOutcome::ok});
                    });
            }
        },
        request.operation);
    (void)weak;
}

template <class T>
void DisplayFileService::onDisk(const wire::FilesRequest& request, std::function<T(FileTreeAccess&)> operation,
                                std::function<void(T, bool)> then) {
    const auto id = request.id;
    const auto kind = wire::FilesRequest::op(request.operation);
    state_.withLock([&](State& state) { state.working.insert_or_assign(id, false); });
    disk_->post([self = shared_from_this(), id, kind, operation = std::move(operation), then = std::move(then)]() mutable {
        Outcome<T> result = FileRequestOutcome::failed;
        try {
            result = operation(*self->tree_);
        } catch (const FileTreeFailure& failure) {
            result = failure.outcome();
        } catch (const std::exception&) {
            result = FileRequestOutcome::failed;
        }
        auto queue = self->connection_->queue();
        asio::post(queue, [self = std::move(self), id, kind, result = std::move(result), then = std::move(then)]() mutable {
            const bool isCancelled = self->state_.withLock([&](State& state) {
                const auto entry = state.working.find(id);
                if (entry == state.working.end()) {
                    return false;
                }
                const bool marked = entry->second;
                state.working.erase(entry);
                return marked;
            });
            if (auto* failed = std::get_if<FileRequestOutcome>(&result)) {
                self->refuse(id, kind, *failed);
                return;
            }
            try {
                then(std::move(std::get<T>(result)), isCancelled);
            } catch (const FileTreeFailure& failure) {
                self->refuse(id, kind, failure.outcome());
            }
        });
    });
}

void DisplayFileService::cancel(std::uint32_t request) {
    std::shared_ptr<UploadChain> cancelled;
    state_.withLock([&](State& state) {
        if (const auto waiting = state.working.find(request); waiting != state.working.end()) {
            waiting->second = true;
            return;
        }
        const auto open = state.open.find(request);
        if (open == state.open.end()) {
            return;
        }
        if (auto* upload = std::get_if<Upload>(&open->second)) {
            cancelled = upload->chain;
            state.open.erase(open);
        } else {
            std::get<Read>(open->second).isCancelled = true;
        }
    });
    if (cancelled) {
        cancelled->post([chain = cancelled.get()] { chain->upload->discard(); });
        reply(wire::FilesReply{.id = request, .outcome = wire::WireFileOutcome::cancelled});
    }
}

void DisplayFileService::reply(wire::FilesReply reply) {
    if (!isEnded()) {
        connection_->send(wire::FilesMessage{std::move(reply)});
    }
}

void DisplayFileService::refuse(std::uint32_t request, Op kind, FileRequestOutcome outcome) {
    const bool counted = state_.withLock([](State& state) {
        if (std::holds_alternative<Ended>(state.access)) {
            return false;
        }
        ++state.tally.failures;
        return true;
    });
    if (!counted) {
        return;
    }
    log_->info(LogCategory::displaySession, "A files " + std::string(wire::toToken(kind)) + " was refused: " +
                                                std::string(toToken(outcome)));
    reply(wire::FilesReply{.id = request, .outcome = wireOutcome(outcome)});
}

void DisplayFileService::violation(std::string_view reason) {
    log_->warning(LogCategory::displaySession, "Closed a files connection: " + std::string(reason));
    finish();
    connection_->close();
}

void DisplayFileService::finish() {
    std::unordered_map<std::uint32_t, Open> open;
    std::shared_ptr<FileTreeWatch> watch;
    state_.withLock([&](State& state) {
        state.access = Ended{};
        open.swap(state.open);
        watch = std::exchange(state.watch, nullptr);
        state.listing.reset();
        state.working.clear();
        state.lists.clear();
    });
    if (watch) {
        watch->cancel();
    }
    for (auto& [id, entry] : open) {
        if (auto* read = std::get_if<Read>(&entry)) {
            read->reader->close();
        } else {
            auto& upload = std::get<Upload>(entry);
            upload.chain->post([chain = upload.chain.get()] { chain->upload->discard(); });
        }
    }
}

void DisplayFileService::filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause& cause) {
    finish();
    const auto counts = tally();
    log_->info(LogCategory::displaySession,
               "A files connection closed (" + cause.description() + "): " + std::to_string(counts.requests) +
                   " requests, " + std::to_string(counts.failures) + " failed, " + std::to_string(counts.bytesOut) +
                   " bytes out, " + std::to_string(counts.bytesIn) + " bytes in, " +
                   std::to_string(counts.ignoredAsks) + " asks ignored");
    if (ended_) {
        ended_(*this);
    }
}

// MARK: listing and item answers

void DisplayFileService::list(const wire::FilesRequest& request, FileTreeLocation folder, std::size_t start) {
    const PageAsk ask{request.id, start};
    if (start != 0) {
        auto kept = state_.withLock([&](const State& state) -> std::optional<std::vector<FileTreeItem>> {
            if (state.listing && state.listing->folder == folder) {
                return state.listing->items;
            }
            return std::nullopt;
        });
        if (kept) {
            page(ask, folder, *kept);
            return;
        }
    }
    const bool starts = state_.withLock([&](State& state) {
        state.working.insert_or_assign(request.id, false);
        if (const auto reading = state.lists.find(folder); reading != state.lists.end()) {
            reading->second.push_back(ask);
            return false;
        }
        state.lists.emplace(folder, std::vector<PageAsk>{});
        return true;
    });
    if (starts) {
        startList(folder, {ask});
    }
}

void DisplayFileService::startList(const FileTreeLocation& folder, std::vector<PageAsk> asks) {
    disk_->post([self = shared_from_this(), folder, asks = std::move(asks)]() mutable {
        Outcome<std::vector<FileTreeItem>> result = FileRequestOutcome::failed;
        try {
            result = self->tree_->list(folder);
        } catch (const FileTreeFailure& failure) {
            result = failure.outcome();
        } catch (const std::exception&) {
        }
        auto queue = self->connection_->queue();
        asio::post(queue, [self = std::move(self), folder, asks = std::move(asks), result = std::move(result)]() mutable {
            self->listed(folder, asks, std::move(result));
        });
    });
}

void DisplayFileService::listed(const FileTreeLocation& folder, const std::vector<PageAsk>& asks,
                                Outcome<std::vector<FileTreeItem>> result) {
    if (isEnded()) {
        return;
    }
    auto arrived = state_.withLock([&](State& state) {
        for (const auto& ask : asks) {
            state.working.erase(ask.request);
        }
        std::vector<PageAsk> waiting;
        if (const auto entry = state.lists.find(folder); entry != state.lists.end()) {
            waiting = std::move(entry->second);
            state.lists.erase(entry);
        }
        if (!waiting.empty()) {
            state.lists.emplace(folder, std::vector<PageAsk>{});
        }
        return waiting;
    });
    for (const auto& ask : asks) {
        if (const auto* failed = std::get_if<FileRequestOutcome>(&result)) {
            refuse(ask.request, Op::list, *failed);
        } else {
            page(ask, folder, std::get<std::vector<FileTreeItem>>(result));
        }
    }
    if (!arrived.empty()) {
        startList(folder, std::move(arrived));
    }
}

void DisplayFileService::page(const PageAsk& ask, const FileTreeLocation& folder,
                              const std::vector<FileTreeItem>& items) {
    const auto count = items.size();
    if (ask.start > count) {
        refuse(ask.request, Op::list, FileRequestOutcome::invalid);
        return;
    }
    const auto end = std::min(ask.start + pageLength, count);
    state_.withLock([&](State& state) {
        if (end < count) {
            state.listing = Listing{folder, items};
        } else {
            state.listing.reset();
        }
    });
    std::vector<wire::FileItem> records;
    records.reserve(end - ask.start);
    for (auto at = ask.start; at < end; ++at) {
        if (auto record = fileItem(items[at])) {
            records.push_back(std::move(*record));
        }
    }
    wire::FilesReply answer{.id = ask.request, .outcome = wire::WireFileOutcome::ok, .items = std::move(records)};
    if (ask.start + pageLength < count) {
        answer.next = static_cast<std::uint32_t>(end);
    }
    reply(std::move(answer));
}

void DisplayFileService::answerItem(std::uint32_t request, Op kind, const FileTreeItem& item) {
    auto record = fileItem(item);
    if (!record) {
        refuse(request, kind, FileRequestOutcome::failed);
        return;
    }
    reply(wire::FilesReply{.id = request, .outcome = wire::WireFileOutcome::ok, .item = std::move(*record)});
}

// MARK: reads and uploads

void DisplayFileService::openRead(const wire::FilesRequest& request, std::shared_ptr<FileTreeReader> reader,
                                  bool isCancelled) {
    const auto& read = std::get<wire::FilesRequest::Read>(request.operation);
    const auto piece = std::min<std::size_t>(read.length, pieceLength);
    auto pump = std::make_shared<ReadPump>(weak_from_this(), request.id, piece);
    Read open{std::move(reader), read.offset, static_cast<std::int64_t>(read.length), 0, false, pump};
    if (admit(request.id, std::move(open), isCancelled)) {
        readAhead(pump);
    }
}

bool DisplayFileService::admit(std::uint32_t request, Open open, bool isCancelled) {
    const auto release = [&] {
        if (auto* read = std::get_if<Read>(&open)) {
            read->reader->close();
        } else {
            auto& upload = std::get<Upload>(open);
            upload.chain->post([chain = upload.chain.get()] { chain->upload->discard(); });
        }
    };
    if (isCancelled) {
        release();
        reply(wire::FilesReply{.id = request, .outcome = wire::WireFileOutcome::cancelled});
        return false;
    }
    enum class Entry { entered, ended, full };
    const auto entry = state_.withLock([&](State& state) {
        if (std::holds_alternative<Ended>(state.access)) {
            return Entry::ended;
        }
        if (state.open.size() >= maximumOpen) {
            return Entry::full;
        }
        state.open.emplace(request, open);
        return Entry::entered;
    });
    if (entry == Entry::entered) {
        return true;
    }
    release();
    if (entry == Entry::full) {
        violation("more than 32 open requests");
    }
    return false;
}

std::vector<std::uint8_t> DisplayFileService::pieceBuffer(std::size_t length) {
    const std::size_t size = FilesConnection::contentRoomBefore + wire::FileContentHeader::messagePrefixLength + length +
                             FilesConnection::contentRoomAfter;
    if (length == pieceLength) {
        const std::lock_guard lock(spareMutex_);
        if (!sparePieces_.empty()) {
            auto buffer = std::move(sparePieces_.back());
            sparePieces_.pop_back();
            return buffer;
        }
    }
    return std::vector<std::uint8_t>(size);
}

void DisplayFileService::keepPieceBuffer(std::vector<std::uint8_t> buffer) {
    const std::size_t whole = FilesConnection::contentRoomBefore + wire::FileContentHeader::messagePrefixLength +
                              pieceLength + FilesConnection::contentRoomAfter;
    const std::lock_guard lock(spareMutex_);
    if (buffer.size() == whole && sparePieces_.size() < sparePieces_.capacity()) {
        sparePieces_.push_back(std::move(buffer));
    }
}

void DisplayFileService::readAhead(const std::shared_ptr<ReadPump>& pump) {
    {
        const std::lock_guard lock(pump->mutex);
        if (pump->isReading || pump->end) {
            return;
        }
        const bool anyFree = std::any_of(pump->pieces.begin(), pump->pieces.end(), [](const ReadPump::Piece& piece) {
            return piece.where == ReadPump::Where::free;
        });
        if (!anyFree) {
            return;
        }
        pump->isReading = true;
    }
    disk_->post([pump] {
        if (auto service = pump->service.lock()) {
            service->readPieces(pump);
        }
    });
}

void DisplayFileService::readPieces(const std::shared_ptr<ReadPump>& pump) {
    for (;;) {
        std::optional<std::size_t> index;
        {
            const std::lock_guard lock(pump->mutex);
            index = pump->takeFree();
            if (!index) {
                pump->isReading = false;
                return;
            }
        }
        auto& piece = pump->pieces[*index];
        if (piece.buffer.empty()) {
            piece.buffer = pieceBuffer(pump->length);
        }
        const auto read = readPiece(*pump, piece.buffer);
        bool drains = false;
        {
            const std::lock_guard lock(pump->mutex);
            if (read.count > 0) {
                piece.count = read.count;
                pump->pushReady(*index);
            } else {
                piece.where = ReadPump::Where::free;
            }
            if (read.end) {
                pump->end = read.end;
                pump->isReading = false;
            }
            drains = pump->takeDrainTurn();
        }
        // While pieces are on their way, the next one written asks the queue for this one: only a
        // pipeline that ran dry is woken from here. The sealing stays off this thread, which runs
        // at a low priority.
        if (drains) {
            pieceQueue_.execute([self = shared_from_this(), pump] { self->sendReadyPieces(pump); });
        }
        if (read.end) {
            return;
        }
    }
}

DisplayFileService::PieceRead DisplayFileService::readPiece(const ReadPump& pump, std::span<std::uint8_t> buffer) {
    const auto id = pump.request;
    struct Turn {
        std::shared_ptr<FileTreeReader> reader;
        std::uint64_t offset = 0;
        std::int64_t remaining = 0;
        bool isCancelled = false;
    };
    const auto turn = state_.withLock([&](const State& state) -> std::optional<Turn> {
        const auto open = state.open.find(id);
        if (open == state.open.end() || !std::holds_alternative<Read>(open->second)) {
            return std::nullopt;
        }
        const auto& read = std::get<Read>(open->second);
        return Turn{read.reader, read.offset, read.remaining, read.isCancelled};
    });
    // A read no longer open (the service ended) stops; its answer finds nothing to answer.
    if (!turn || turn->isCancelled) {
        return {0, FileRequestOutcome::cancelled};
    }
    if (turn->remaining <= 0) {
        return {0, FileRequestOutcome::ok};
    }
    constexpr auto before = FilesConnection::contentRoomBefore;
    constexpr auto prefix = wire::FileContentHeader::messagePrefixLength;
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(turn->remaining), pump.length);
    const auto message = buffer.subspan(before);
    std::size_t count = 0;
    try {
        count = turn->reader->read(std::as_writable_bytes(message.subspan(prefix, length)), turn->offset);
    } catch (const FileTreeFailure& failure) {
        return {0, failure.outcome()};
    }
    if (count == 0) {
        return {0, FileRequestOutcome::ok};
    }
    try {
        wire::FileContentHeader{id, turn->offset}.writeMessagePrefix(message, count);
    } catch (const std::exception&) {
        return {0, FileRequestOutcome::failed};
    }
    const auto left = state_.withLock([&](State& state) -> std::optional<std::int64_t> {
        const auto open = state.open.find(id);
        if (open == state.open.end() || !std::holds_alternative<Read>(open->second)) {
            return std::nullopt;
        }
        auto& read = std::get<Read>(open->second);
        read.offset += count;
        read.remaining -= static_cast<std::int64_t>(count);
        read.sent += static_cast<std::uint32_t>(count);
        state.tally.bytesOut += count;
        return read.remaining;
    });
    if (!left) {
        return {0, FileRequestOutcome::cancelled};
    }
    // The last piece asked for ends the read at once, so its answer follows it.
    return {count, *left <= 0 ? std::optional(FileRequestOutcome::ok) : std::nullopt};
}

void DisplayFileService::sendReadyPieces(const std::shared_ptr<ReadPump>& pump) {
    std::array<std::size_t, ReadPump::piecesAhead> taken{};
    std::size_t count = 0;
    std::optional<FileRequestOutcome> answer;
    {
        const std::lock_guard lock(pump->mutex);
        pump->isDrainDue = false;
        while (pump->readyCount > 0) {
            taken[count++] = pump->popReady();
        }
        if (pump->end && !pump->isAnswered) {
            answer = pump->end;
            pump->isAnswered = true;
        }
    }
    if (isEnded()) {
        return;
    }
    constexpr auto framing = FilesConnection::contentRoomBefore + wire::FileContentHeader::messagePrefixLength +
                             FilesConnection::contentRoomAfter;
    for (std::size_t at = 0; at < count; ++at) {
        const auto index = taken[at];
        auto& piece = pump->pieces[index];
        // The piece, and with the pump its buffer, stays with the transport until it has written it.
        connection_->sendContentInPlace(std::span(piece.buffer).first(framing + piece.count),
                                        [pump, index](std::optional<ChannelFailure>) { piecePassed(pump, index); });
    }
    if (answer) {
        finishRead(pump->request, *answer);
    }
}

void DisplayFileService::piecePassed(const std::shared_ptr<ReadPump>& pump, std::size_t index) {
    auto service = pump->service.lock();
    if (!service) {
        return;
    }
    bool drains = false;
    {
        const std::lock_guard lock(pump->mutex);
        pump->pieces[index].where = ReadPump::Where::free;
        --pump->sending;
        // Pieces read meanwhile go at once, sealed while the channel writes the ones before them.
        if (!pump->isDrainDue && (pump->readyCount > 0 || (pump->end && !pump->isAnswered))) {
            pump->isDrainDue = true;
            drains = true;
        }
    }
    if (drains) {
        service->pieceQueue_.execute([service, pump] { service->sendReadyPieces(pump); });
    }
    service->readAhead(pump);
}

void DisplayFileService::finishRead(std::uint32_t request, FileRequestOutcome outcome) {
    auto read = state_.withLock([&](State& state) -> std::optional<Read> {
        const auto open = state.open.find(request);
        if (open == state.open.end() || !std::holds_alternative<Read>(open->second)) {
            return std::nullopt;
        }
        auto taken = std::get<Read>(std::move(open->second));
        state.open.erase(open);
        return taken;
    });
    if (!read) {
        return;
    }
    if (outcome != FileRequestOutcome::ok && outcome != FileRequestOutcome::cancelled) {
        log_->info(LogCategory::displaySession, "A files read stopped: " + std::string(toToken(outcome)));
    }
    read->reader->close();
    wire::FilesReply answer{.id = request, .outcome = wireOutcome(outcome)};
    if (outcome == FileRequestOutcome::ok) {
        answer.length = read->sent;
    }
    pieceQueue_.execute([self = shared_from_this(), answer = std::move(answer)]() mutable { self->reply(std::move(answer)); });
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
    auto taken = state_.withLock([&](State& state) -> std::optional<Open> {
        const auto open = state.open.find(upload);
        if (open == state.open.end()) {
            return std::nullopt;
        }
        auto entry = std::move(open->second);
        state.open.erase(open);
        return entry;
    });
    if (!taken || !std::holds_alternative<Upload>(*taken)) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    auto& entry = std::get<Upload>(*taken);
    if (const auto failure = entry.chain->failure()) {
        throw FileTreeFailure(*failure);
    }
    if (entry.received != entry.size) {
        entry.chain->post([chain = entry.chain.get()] { chain->upload->discard(); });
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    const auto id = request.id;
    state_.withLock([&](State& state) { state.working.insert_or_assign(id, false); });
    entry.chain->post([self = shared_from_this(), chain = entry.chain, id] {
        Outcome<FileTreeItem> result = FileRequestOutcome::failed;
        if (const auto failure = chain->failure()) {
            result = *failure;
        } else {
            try {
                result = chain->upload->commit();
            } catch (const FileTreeFailure& failure) {
                result = failure.outcome();
            } catch (const std::exception&) {
            }
        }
        auto queue = self->connection_->queue();
        asio::post(queue, [self = std::move(self), id, result = std::move(result)] {
            self->state_.withLock([&](State& state) { state.working.erase(id); });
            if (const auto* failed = std::get_if<FileRequestOutcome>(&result)) {
                self->refuse(id, Op::commit, *failed);
            } else {
                self->answerItem(id, Op::commit, std::get<FileTreeItem>(result));
            }
        });
    });
}

// MARK: change notes

void DisplayFileService::watchChanged(const FileTreeChange& change) {
    state_.withLock([&](State& state) {
        state.changes.add(change);
        if (!state.listing) {
            return;
        }
        if (const auto* folders = std::get_if<FileTreeChange::Folders>(&change.value)) {
            const auto& kept = state.listing->folder;
            if (std::any_of(folders->folders.begin(), folders->folders.end(), [&](const FileTreeFolder& folder) {
                    return folder.volume == kept.volume && folder.path == kept.path;
                })) {
                state.listing.reset();
            }
        } else {
            state.listing.reset();
        }
    });
    flushChanges();
}

void DisplayFileService::flushChanges() {
    const bool allowed = state_.withLock([](const State& state) { return std::holds_alternative<Allowed>(state.access); });
    if (!allowed) {
        return;
    }
    const auto now = clock_->now();
    auto step = state_.withLock([&](State& state) { return state.changes.next(now); });
    if (auto* send = std::get_if<FilesChangeCoalescer::Send>(&step)) {
        wire::FilesChanged note{.epoch = epoch_, .counter = send->counter, .scope = wire::FilesChanged::All{}};
        if (const auto* folders = std::get_if<FileTreeChange::Folders>(&send->change.value)) {
            wire::FilesChanged::Folders scope;
            for (const auto& folder : folders->folders) {
                std::vector<std::string> names;
                for (const auto& name : folder.path.names()) {
                    names.push_back(name.rawValue());
                }
                scope.folders.push_back(wire::FilesChanged::FileFolder{folder.volume, std::move(names)});
            }
            note.scope = std::move(scope);
        }
        connection_->send(wire::FilesMessage{std::move(note)});
    } else if (auto* wait = std::get_if<FilesChangeCoalescer::Wait>(&step)) {
        const bool schedules = state_.withLock([](State& state) { return !std::exchange(state.isFlushScheduled, true); });
        if (!schedules) {
            return;
        }
        auto timer = spawnTask(connection_->queue(), [weak = weak_from_this(), clock = clock_,
                                                      until = wait->until]() -> asio::awaitable<void> {
            try {
                co_await clock->sleep(until);
            } catch (const std::exception&) {
            }
            if (auto service = weak.lock()) {
                service->state_.withLock([](State& state) { state.isFlushScheduled = false; });
                service->flushChanges();
            }
        });
        timer.release();
    }
}

} // namespace ov
