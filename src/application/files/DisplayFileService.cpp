// The service's own part: access (not shared, awaiting approval, allowed, ended), the dispatch of
// each request to its family, the requests waiting on the disk, the open reads and uploads, and
// the answers. The families live beside it, one file each, on the same connection context:
// browsing (DisplayFileBrowsing.cpp), reads (DisplayFileReads.cpp), uploads
// (DisplayFileUploads.cpp) and change notes with the folders they follow (DisplayFileChangeNotes.cpp).

#include "application/files/DisplayFileService.h"

#include "core/concurrency/ClockService.h"
#include "core/concurrency/Task.h"
#include "core/identity/RandomBytes.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogRepeatKey.h"
#include "core/logging/LogSink.h"
#include "ports/files/FilesDiskQueue.h"
#include "wire/files/FilesLimits.h"
#include "wire/files/FilesMessage.h"

#include <fmt/format.h>

#include <asio/execution/blocking.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>

#include <algorithm>
#include <exception>
#include <string>

namespace ov {
namespace {

// Carries one connection's access from not shared to ended, which no step leaves, and serves
// requests only while it is allowed. Disk operations are checked in perform(), noted in
// state.working by onDisk(), run on the disk queue, and come back to the connection's queue to be
// answered or to become an entry in state.open. Threads of both queues use state_, so it is
// touched under its lock, while readers, watches and callbacks are dealt with outside it. finish()
// is the single way into the ended state and releases what is still held.
static_assert(static_cast<int>(FileRequestOutcome::failed) == static_cast<int>(wire::WireFileOutcome::failed));
// wireOutcome() converts by number, so the two enumerations must keep the same order; a value
// added to just one of them before these entries stops the build here.
static_assert(static_cast<int>(FileRequestOutcome::cancelled) == static_cast<int>(wire::WireFileOutcome::cancelled));

// Never gives zero, which make() treats like no epoch at all; a zero draw is thrown away and drawn
// again.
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

/// Whether two lists share the same volumes, whatever their order and their space figures.
bool sameVolumes(const std::vector<FileTreeVolume>& a, const std::vector<FileTreeVolume>& b) {
    // Only identifiers count: 3, 1 and 1, 3 both sort to 1, 3 and are equal. A changed name or
    // read-only mark does not make the lists differ, and a repeated identifier does, since repeats
    // are kept.
    const auto ids = [](const std::vector<FileTreeVolume>& volumes) {
        std::vector<std::uint32_t> found;
        found.reserve(volumes.size());
        for (const auto& volume : volumes) {
            found.push_back(volume.id);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    return ids(a) == ids(b);
}

// Throws rather than returning nothing, so it must run where a FileTreeFailure is caught, as it is
// around perform().
FileItemName validName(const std::string& name) {
    auto valid = FileItemName::make(name);
    if (!valid) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    return std::move(*valid);
}

} // namespace

// The service has to be owned by a shared pointer from the start, because its posted work takes
// shared_from_this() and its timers weak_from_this(). A given epoch of zero is replaced by a
// random one.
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

namespace {

/// The log of the computer whose files connection this is: its session's, else one named by the
/// key it proved.
std::shared_ptr<LogSink> filesComputerLog(std::shared_ptr<LogSink> log, const FilesConnection& connection) {
    // A log that already names its computer is used as it is; wrapping it again would name the
    // computer twice.
    if (std::dynamic_pointer_cast<ComputerLog>(log)) {
        return log;
    }
    const auto& key = connection.computerKey().bytes;
    std::string name = "the computer of files key ";
    // At most eight bytes of the key, thus up to 16 hex digits, go into the name. Each byte passes
    // through an unsigned type first, or a negative one would print as eight digits instead of
    // two.
    for (std::size_t index = 0; index < std::min<std::size_t>(key.size(), 8); ++index) {
        name += fmt::format("{:02x}", static_cast<unsigned>(static_cast<std::uint8_t>(key[index])));
    }
    return std::make_shared<ComputerLog>(std::move(log), std::move(name));
}

} // namespace

// The log is built from connection_, not from the parameter, which has been moved from by then;
// this needs connection_ to be declared before log_ in the class. pieceQueue_ is the connection's
// queue asked never to run work inside the call that hands it over.
DisplayFileService::DisplayFileService(std::shared_ptr<FilesConnection> connection,
                                       std::shared_ptr<FileTreeAccess> tree, std::shared_ptr<ClockService> clock,
                                       std::shared_ptr<FilesDiskQueue> disk, std::shared_ptr<LogSink> log,
                                       Callback asked, Callback ended, std::uint32_t epoch)
    : connection_(std::move(connection)), tree_(std::move(tree)), clock_(std::move(clock)), disk_(std::move(disk)),
      log_(filesComputerLog(std::move(log), *connection_)), asked_(std::move(asked)), ended_(std::move(ended)), epoch_(epoch),
      pieceQueue_(asio::prefer(connection_->queue(), asio::execution::blocking.never)), state_(State{}) {
    // The capacity is also the limit: keepPieceBuffer() lets a buffer go once this many are spare,
    // so returning one never makes the list grow.
    sparePieces_.reserve(2 * piecesInFlight);
}

// The watch is taken out under the lock and cancelled after it, so that cancelling does not hold
// the state.
DisplayFileService::~DisplayFileService() {
    if (auto watch = state_.withLock([](State& state) { return std::exchange(state.watch, nullptr); })) {
        watch->cancel();
    }
}

DisplayFileService::Tally DisplayFileService::tally() const {
    return state_.withLock([](const State& state) { return state.tally; });
}

// Posts even when already on the connection's queue, so the work never runs inside the caller. The
// work keeps the service alive until it has run.
void DisplayFileService::onQueue(std::function<void(DisplayFileService&)> work) {
    asio::post(connection_->queue(), [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

bool DisplayFileService::isEnded() const {
    return state_.withLock([](const State& state) { return std::holds_alternative<Ended>(state.access); });
}

// Gives a copy, which later changes of access do not touch. Nothing means access is not allowed,
// which differs from allowed with an empty list.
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
        // Taken once, before the message is sent, so the time spent sending counts towards the
        // wait.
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
        // The timer holds the service weakly and is let go to run by itself; nobody cancels it
        // when the ask arrives.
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
            // The state alone tells whether the computer asked: an ask moved it on to awaiting
            // approval, and an ended service is not in this state either, so a late timer does
            // nothing.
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

// Only the first ask moves the state and reaches the callback. A repeated ask, or one after the
// decision or the end, is just counted.
void DisplayFileService::filesConnectionDidAsk(FilesConnection&) {
    const bool accepted = state_.withLock([](State& state) {
        if (std::holds_alternative<NotShared>(state.access)) {
            state.access = AwaitingApproval{};
            return true;
        }
        ++state.tally.ignoredAsks;
        return false;
    });
    // Called after the lock is released, so the callback may use methods that take it, such as
    // tally().
    if (accepted && asked_) {
        asked_(*this);
    }
}

// Only sends the message; the state was already moved by the ask itself.
void DisplayFileService::awaitApproval() {
    onQueue([](DisplayFileService& self) {
        if (!self.isEnded()) {
            self.send(wire::FilesAccessState::awaitingApproval());
        }
    });
}

// Serves both the first approval and later changes of the shared volumes. A first call takes turn
// 1; a second with the same identifiers takes none and keeps the watch; a third with a different
// set takes turn 2 and counts as a refresh.
void DisplayFileService::allow(std::vector<FileTreeVolume> volumes) {
    onQueue([volumes = std::move(volumes)](DisplayFileService& self) {
        struct Step {
            /// None: the same volumes as before, whose watch goes on.
            std::optional<std::uint64_t> watchTurn;
            bool isRefresh = false;
            std::size_t followed = 0;
        };
        const auto step = self.state_.withLock([&](State& state) -> std::optional<Step> {
            if (std::holds_alternative<Ended>(state.access)) {
                return std::nullopt;
            }
            const auto* before = std::get_if<Allowed>(&state.access);
            // There may be no watch yet even though access is allowed, while the first is still
            // being set up on the disk queue; the count is zero then.
            Step step{std::nullopt, before != nullptr, state.watch ? state.watch->following() : 0};
            if (!before || !sameVolumes(before->volumes, volumes)) {
                // The turn is given here, in the order of the calls; replaceWatch() compares it
                // with the turn already in place.
                step.watchTurn = ++state.watchesAsked;
            }
            // Stored even when the volumes are the same, so that later requests see the new names
            // and space figures. It must follow the comparison, because it destroys the list that
            // before points to.
            state.access = Allowed{volumes};
            return step;
        });
        if (!step) {
            return;
        }
        // Goes out before the watch is set up, so the computer can begin listing at once; folders
        // it lists meanwhile are noted by follow() and picked up by the new watch.
        self.send(wire::FilesAccessState::allowed(self.epoch_, roots(volumes)));
        if (!step->watchTurn) {
            // Something mounts every few seconds on many machines: the computer's log keeps these
            // lines to a few a minute.
            self.log_->info(LogCategory::displaySession, "Files: the shared volumes are the same " +
                                                             std::to_string(volumes.size()) +
                                                             " as before: the watch goes on following " +
                                                             std::to_string(step->followed) + " listed folders");
            return;
        }
        // Setting up a watch opens the volumes' tops and the followed folders: disk work too. Two
        // quick allows set theirs up side by side, so the later list wins by its turn, not by
        // which is ready last.
        self.disk_->post([self = self.shared_from_this(), volumes, turn = *step->watchTurn,
                          isRefresh = step->isRefresh] { self->replaceWatch(volumes, turn, isRefresh); });
    });
}

// The answer must be sent before finish() and close(). A second call finds the service ended and
// sends nothing.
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

// Does not look at the access state, unlike reply(), since the last answer of end() also goes this
// way; callers check for the end themselves.
void DisplayFileService::send(const wire::FilesAccessState& state) { connection_->send(wire::FilesMessage{state}); }

// Relies on both enumerations having the same numbers, which the assertions at the top pin at two
// of their values.
wire::WireFileOutcome DisplayFileService::wireOutcome(FileRequestOutcome outcome) noexcept {
    return static_cast<wire::WireFileOutcome>(static_cast<int>(outcome));
}

std::vector<wire::FileRoot> DisplayFileService::roots(const std::vector<FileTreeVolume>& volumes) {
    std::vector<wire::FileRoot> roots;
    for (const auto& volume : volumes) {
        // Such a volume is missing only from what the computer is told; it stays in the allowed
        // list and is still watched.
        if (!wire::FilesLimits::isValidName(volume.name)) {
            continue;
        }
        roots.push_back(wire::FileRoot{volume.id,
                                       volume.isHome() ? wire::WireFileRootKind::home : wire::WireFileRootKind::disk,
                                       volume.name, volume.capacity, volume.available, volume.isReadOnly});
    }
    return roots;
}

// Gives nothing when the version or the name does not fit the wire's rules. Callers must handle
// that: page() leaves the item out and answerItem() refuses the request.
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
    // Handled before the checks below, which are for requests that take up an identifier and a
    // place; a cancel must get through even when the waiting list is full.
    if (const auto* cancel = std::get_if<wire::FilesRequest::Cancel>(&request.operation)) {
        this->cancel(cancel->request);
        return;
    }
    enum class Check { fine, reused, crowded };
    const auto check = state_.withLock([&](const State& state) {
        // An identifier is taken while its request waits on the disk or is open as a read or
        // upload. Reusing it would let two requests share one entry, and answers could no longer
        // be told apart.
        if (state.open.contains(request.id) || state.working.contains(request.id)) {
            return Check::reused;
        }
        // The size is tested before this request is added, so the one that would go past the limit
        // is turned away. Open reads and uploads are not counted here but in admit().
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
    // Access may have ended since the verdict, as the lock was released between; the list is then
    // empty and every address fails as not shared.
    const auto volumes = allowedVolumes().value_or(std::vector<FileTreeVolume>{});
    // Catches what the address and name checks throw before anything is noted as waiting, so there
    // is no entry to clean up. Failures on the disk do not come this way but through onDisk().
    try {
        perform(request, volumes);
    } catch (const FileTreeFailure& failure) {
        refuse(request.id, asked(request), failure);
    }
}

// Turns an address from the wire into a place on an allowed volume, or throws. The volume is
// looked for among those allowed now, so one no longer shared gives not found, and a path that
// FilePath does not accept gives invalid.
FileTreeLocation DisplayFileService::location(const wire::FileAddress& address,
                                              const std::vector<FileTreeVolume>& volumes) const {
    const auto volume = std::find_if(volumes.begin(), volumes.end(),
                                     [&](const FileTreeVolume& v) { return v.id == address.root; });
    if (volume == volumes.end()) {
        throw FileTreeFailure(FileRequestOutcome::notFound, "not shared");
    }
    auto path = FilePath::make(address.path);
    if (!path) {
        throw FileTreeFailure(FileRequestOutcome::invalid);
    }
    return FileTreeLocation{volume->id, std::move(*path), address.item};
}

// Picks the work by the type of the operation. Addresses and names are checked here, before
// onDisk() or list() notes the request, while the lambdas hold copies because they run after the
// request is gone.
void DisplayFileService::perform(const wire::FilesRequest& request, const std::vector<FileTreeVolume>& volumes) {
    const auto id = request.id;
    const auto weak = weak_from_this();
    std::visit(
        [&](const auto& operation) {
            using T = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<T, wire::FilesRequest::List>) {
                // No cursor means the first page; otherwise it is the next start that an earlier
                // page gave.
                list(request, location(operation.address, volumes), operation.cursor.value_or(0));
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Stat>) {
                const auto at = location(operation.address, volumes);
                // The second lambda may hold a bare this because onDisk() keeps the service alive
                // until it has run. It ignores the cancel mark: the work is done by then, so the
                // item is answered as usual.
                onDisk<FileTreeItem>(
                    request, [at](FileTreeAccess& tree) { return tree.stat(at); },
                    [this, id, what = asked(request)](FileTreeItem item, bool) { answerItem(id, what, item); });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Read>) {
                const auto at = location(operation.address, volumes);
                const auto version = versionOf(operation.version);
                // Opening is only the first step. openRead() gets the reader together with the
                // cancel mark and either admits it as an open read or closes it again.
                onDisk<std::shared_ptr<FileTreeReader>>(
                    request, [at, version](FileTreeAccess& tree) { return tree.openForReading(at, version); },
                    [this, request](std::shared_ptr<FileTreeReader> reader, bool isCancelled) {
                        openRead(request, std::move(reader), isCancelled);
                    });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Upload>) {
                const auto parent = location(operation.parent, volumes);
                const auto name = validName(operation.name);
                // Stays empty for a new file; when set, it carries the item and version the
                // computer believes it is replacing.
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
                    [this, id, size, path = asked(request).path](std::shared_ptr<FileTreeUpload> upload,
                                                                 bool isCancelled) mutable {
                        openUpload(id, size, std::move(path), std::move(upload), isCancelled);
                    });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Commit>) {
                commit(request, operation.upload);
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Folder>) {
                const auto parent = location(operation.parent, volumes);
                const auto name = validName(operation.name);
                onDisk<FileTreeItem>(
                    request, [parent, name](FileTreeAccess& tree) { return tree.makeFolder(parent, name); },
                    [this, id, what = asked(request)](FileTreeItem item, bool) { answerItem(id, what, item); });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Rename>) {
                const auto item = location(operation.address, volumes);
                // The destination takes the root of the item itself, so a rename stays within one
                // volume. Both ends go through the same checks.
                const auto destination =
                    location(wire::FileAddress{operation.address.root, operation.to.path, operation.to.item}, volumes);
                const auto name = validName(operation.to.name);
                onDisk<FileTreeItem>(
                    request,
                    [item, destination, name](FileTreeAccess& tree) { return tree.rename(item, destination, name); },
                    [this, id, what = asked(request)](FileTreeItem moved, bool) { answerItem(id, what, moved); });
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Trash>) {
                const auto item = location(operation.address, volumes);
                // Left empty when the computer named no version, which is passed on to the tree as
                // it is.
                std::optional<FileTreeVersion> version;
                if (operation.version) {
                    version = versionOf(*operation.version);
                }
                // Trashing yields nothing to send, yet onDisk() needs a value to tell success from
                // failure, so an empty one stands for success.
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

// Runs an operation on the disk queue and its continuation on the connection's queue. The request
// stays in state.working between the two, which keeps its identifier taken and gives cancel() a
// mark to set. Every failure of the operation ends in refuse(), and the continuation is called
// only with a result.
template <class T>
void DisplayFileService::onDisk(const wire::FilesRequest& request, std::function<T(FileTreeAccess&)> operation,
                                std::function<void(T, bool)> then) {
    const auto id = request.id;
    state_.withLock([&](State& state) { state.working.insert_or_assign(id, false); });
    disk_->post([self = shared_from_this(), id, what = asked(request), operation = std::move(operation),
                 then = std::move(then)]() mutable {
        // Starts as a failure so that there is a value to hold before the operation has run.
        Outcome<T> result = FileTreeFailure(FileRequestOutcome::failed);
        try {
            result = operation(*self->tree_);
        } catch (const FileTreeFailure& failure) {
            result = failure;
        } catch (const std::exception&) {
            result = FileTreeFailure(FileRequestOutcome::failed);
        }
        // Copied out first, because the lambda below moves self away and the order in which the
        // arguments are evaluated is not fixed.
        auto queue = self->connection_->queue();
        asio::post(queue, [self = std::move(self), id, what = std::move(what), result = std::move(result),
                           then = std::move(then)]() mutable {
            const bool isCancelled = self->state_.withLock([&](State& state) {
                const auto entry = state.working.find(id);
                // The entry is gone only if finish() emptied the map meanwhile. The result still
                // goes on, so that admit() can close a reader or discard an upload that was opened
                // in vain.
                if (entry == state.working.end()) {
                    return false;
                }
                const bool marked = entry->second;
                // Removed before the continuation runs, as the request may now move on to
                // state.open under the same identifier.
                state.working.erase(entry);
                return marked;
            });
            // A failure is answered as such even if the request was cancelled while it waited.
            if (const auto* failed = std::get_if<FileTreeFailure>(&result)) {
                self->refuse(id, what, *failed);
                return;
            }
            // The continuation may throw as well, and must be caught here: an exception leaving a
            // posted handler would come out of the loop that runs the queue.
            try {
                then(std::move(std::get<T>(result)), isCancelled);
            } catch (const FileTreeFailure& failure) {
                self->refuse(id, what, failure);
            }
        });
    });
}

// What happens depends on how far the request has come. One waiting on the disk is only marked,
// and its continuation sees the mark; an open read is flagged and ends at its next piece; an open
// upload is removed and answered here. An unknown identifier is passed over, since the request may
// have just been answered.
void DisplayFileService::cancel(std::uint32_t request) {
    std::shared_ptr<UploadChain> cancelled;
    state_.withLock([&](State& state) {
        if (const auto waiting = state.working.find(request); waiting != state.working.end()) {
            waiting->second = true;
            // Leaves only the lambda; cancelled stays empty, so nothing is answered from here.
            return;
        }
        const auto open = state.open.find(request);
        if (open == state.open.end()) {
            return;
        }
        if (auto* upload = std::get_if<Upload>(&open->second)) {
            cancelled = upload->chain;
            // Once the entry is erased nobody else can find this upload, so the pointer taken just
            // before is what discards it below.
            state.open.erase(open);
        } else {
            std::get<Read>(open->second).isCancelled = true;
        }
    });
    if (cancelled) {
        discardUpload(*cancelled);
        reply(wire::FilesReply{.id = request, .outcome = wire::WireFileOutcome::cancelled});
    }
}

// Drops the answer once the service has ended, so work that comes back late from the disk may call
// it without checking.
void DisplayFileService::reply(wire::FilesReply reply) {
    if (!isEnded()) {
        connection_->send(wire::FilesMessage{std::move(reply)});
    }
}

// Makes the words for the log: what was asked and of which path. A commit or cancel has no path of
// its own and names the request it refers to, as in request 7.
DisplayFileService::Asked DisplayFileService::asked(const wire::FilesRequest& request) {
    return std::visit(
        [](const auto& operation) -> Asked {
            using T = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<T, wire::FilesRequest::List>) {
                return {"list", loggedPath(operation.address.path)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Stat>) {
                return {"look-up", loggedPath(operation.address.path)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Read>) {
                return {"read", loggedPath(operation.address.path)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Upload>) {
                // A copy, as the new name is added to it; the log then shows the full path of the
                // item to be made.
                auto path = operation.parent.path;
                path.push_back(operation.name);
                return {operation.replaces ? "replace" : "upload", loggedPath(path)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Commit>) {
                return {"commit", "request " + std::to_string(operation.upload)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Folder>) {
                auto path = operation.parent.path;
                path.push_back(operation.name);
                return {"new folder", loggedPath(path)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Rename>) {
                return {"rename", loggedPath(operation.address.path)};
            } else if constexpr (std::is_same_v<T, wire::FilesRequest::Trash>) {
                return {"trash", loggedPath(operation.address.path)};
            } else {
                return {"cancel", "request " + std::to_string(operation.request)};
            }
        },
        request.operation);
}

// The same words for a place that has already been checked, for callers that no longer have the
// request at hand.
DisplayFileService::Asked DisplayFileService::asked(std::string_view operation, const FileTreeLocation& location) {
    std::vector<std::string> names;
    names.reserve(location.path.names().size());
    for (const auto& name : location.path.names()) {
        names.push_back(name.rawValue());
    }
    return {operation, loggedPath(names)};
}

// Joins the names with slashes inside quotes, so a volume's top gives an empty pair. The names a
// and b"c come out as "a/b\"c".
std::string DisplayFileService::loggedPath(const std::vector<std::string>& names) {
    // A path is the computer's words: quoted and bounded here; the log line escapes its control
    // characters as it does every message's.
    constexpr std::size_t most = 240;
    std::string text = "\"";
    bool cut = false;
    for (std::size_t index = 0; index < names.size() && !cut; ++index) {
        if (index > 0) {
            text += '/';
        }
        for (const char c : names[index]) {
            // Checked before each byte of a name, so a cut happens only when something is left
            // over. An escape is added in one go with its character and never split, which lets
            // the text reach 241 bytes.
            if (text.size() >= most) {
                cut = true;
                break;
            }
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
    }
    if (cut) {
        // Not in the middle of a character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xc0) == 0x80) {
            text.pop_back();
        }
        // In UTF-8 an é is the bytes C3 A9. Cut after C3, that lead byte goes here; cut after A9,
        // the loop above takes A9 and this takes C3, so a last character of several bytes is
        // dropped whole even if it was complete. The opening quote is neither kind of byte and
        // stays.
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xc0) {
            text.pop_back();
        }
        text += "…";
    }
    text += '"';
    return text;
}

// The common end of a failed request: counted, logged and answered with the failure's outcome. The
// reason goes only to the log, not to the computer.
void DisplayFileService::refuse(std::uint32_t request, const Asked& asked, const FileTreeFailure& failure) {
    const bool counted = state_.withLock([](State& state) {
        if (std::holds_alternative<Ended>(state.access)) {
            // Checked under the same lock as the count, so failures that come back after the end
            // are neither counted nor logged.
            return false;
        }
        ++state.tally.failures;
        return true;
    });
    if (!counted) {
        return;
    }
    // A computer may ask for refused things as fast as it likes: its refusals are one kind of line.
    log_->recordRepeatable(LogEntry{LogLevel::info, LogCategory::displaySession,
                                    "A files " + std::string(asked.operation) + " of " + asked.path +
                                        " was refused: " + std::string(failure.reason())},
                           LogRepeatKey{"files refusal", {}});
    reply(wire::FilesReply{.id = request, .outcome = wireOutcome(failure.outcome())});
}

// For requests that break the protocol: they get no answer, and the whole connection ends with
// them. The state is ended before closing, so nothing more is served meanwhile.
void DisplayFileService::violation(std::string_view reason) {
    log_->warning(LogCategory::displaySession, "Closed a files connection: " + std::string(reason));
    finish();
    connection_->close();
}

// May be called more than once: a violation calls it, and the closing of the connection calls it
// again. The second call finds the maps and the watch already empty and releases nothing twice.
void DisplayFileService::finish() {
    std::unordered_map<std::uint32_t, Open> open;
    std::shared_ptr<FileTreeWatch> watch;
    state_.withLock([&](State& state) {
        state.access = Ended{};
        // Everything that needs closing is moved out under the lock and closed after it. With the
        // maps empty, disk work still under way finds no entry when it comes back.
        open.swap(state.open);
        watch = std::exchange(state.watch, nullptr);
        state.followed.clear();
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
            discardUpload(*upload.chain);
        }
    }
}

void DisplayFileService::filesConnectionDidClose(FilesConnection&, const ConnectionClosureCause& cause) {
    finish();
    // Read after finish(), which leaves the tally alone, so the counts are still those of the
    // whole connection.
    const auto counts = tally();
    log_->info(LogCategory::displaySession,
               "A files connection closed (" + cause.description() + "): " + std::to_string(counts.requests) +
                   " requests, " + std::to_string(counts.failures) + " failed, " + std::to_string(counts.bytesOut) +
                   " bytes out, " + std::to_string(counts.bytesIn) + " bytes in, " +
                   std::to_string(counts.ignoredAsks) + " asks ignored");
    // Comes last, when everything has been released and logged.
    if (ended_) {
        ended_(*this);
    }
}

// Moves a request that is done waiting into state.open, taking over the reader or upload it is
// given. If it is not entered, that is released here and false tells the caller not to go on with
// it; any answer due has been sent.
bool DisplayFileService::admit(std::uint32_t request, Open open, bool isCancelled) {
    // Needed because a request that was not entered is in no map, so finish() would not find its
    // reader or upload.
    const auto release = [&] {
        if (auto* read = std::get_if<Read>(&open)) {
            read->reader->close();
        } else {
            auto& upload = std::get<Upload>(open);
            discardUpload(*upload.chain);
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
        // Stores a copy; the reader or chain inside is shared with the local one, which is
        // released only when this line was not reached.
        state.open.emplace(request, open);
        return Entry::entered;
    });
    if (entry == Entry::entered) {
        return true;
    }
    // Released before the violation below, which closes just the entries already in the map. When
    // the service has ended there is no answer, as nobody is left to read it.
    release();
    if (entry == Entry::full) {
        violation("more than 32 open requests");
    }
    return false;
}

} // namespace ov
