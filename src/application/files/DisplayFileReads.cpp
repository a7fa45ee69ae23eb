// Reads: a read's pieces go round two pooled buffers from the disk queue to the connection and
// back, each sealed where it lies and written from there while the disk reads the next, the answer
// after the last piece.

#include "application/files/DisplayFileService.h"

#include "core/logging/LogSink.h"
#include "ports/files/FilesDiskQueue.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <asio/post.hpp>

#include <algorithm>
#include <array>
#include <exception>

namespace ov {

/// One read's pieces: two buffers (room for the sealing's header, the chunk prefix, the file's
/// bytes, room for the tag), one with the transport and one that the disk fills with the next
/// piece meanwhile. A piece goes to the transport only once the one before has been taken, so one
/// piece of the read is in flight; what the computer receives is what a read that waits for the
/// transport before touching the disk would send. The piece read ahead counts only once it is
/// handed on: a cancel, a failure or the end of the file found by then ends the read as it would
/// have at that turn. Touched under `mutex`, except a buffer, which only the stage that holds it
/// touches.
class DisplayFileService::ReadPump {
public:
    ReadPump(std::weak_ptr<DisplayFileService> service, std::uint32_t request, std::size_t length)
        : service(std::move(service)), request(request), length(length) {}
    ReadPump(const ReadPump&) = delete;
    ReadPump& operator=(const ReadPump&) = delete;
    ~ReadPump() {
        if (auto owner = service.lock()) {
            for (auto& buffer : buffers) {
                owner->keepPieceBuffer(std::move(buffer));
            }
        }
    }

    /// The next turn can go to the connection's queue: the piece ahead is read, none is in flight
    /// and no turn is queued yet; marks the turn as queued.
    bool takeTurn() {
        if (!ahead || isInFlight || isTurnDue || isOver) {
            return false;
        }
        isTurnDue = true;
        return true;
    }

    const std::weak_ptr<DisplayFileService> service;
    const std::uint32_t request;
    /// The most file bytes a piece carries.
    const std::size_t length;

    std::array<std::vector<std::uint8_t>, pieceBuffersPerRead> buffers;
    std::mutex mutex;
    /// The buffer the piece ahead is read into.
    std::size_t next = 0;
    /// What the disk got for the piece ahead, once it has read it.
    std::optional<PieceRead> ahead;
    /// A piece is with the transport and not yet taken.
    bool isInFlight = false;
    /// A turn is queued on the connection's queue.
    bool isTurnDue = false;
    /// The read has ended: nothing more is read or handed on.
    bool isOver = false;
};

void DisplayFileService::openRead(const wire::FilesRequest& request, std::shared_ptr<FileTreeReader> reader,
                                  bool isCancelled) {
    const auto& read = std::get<wire::FilesRequest::Read>(request.operation);
    const auto piece = std::min<std::size_t>(read.length, pieceLength);
    auto pump = std::make_shared<ReadPump>(weak_from_this(), request.id, piece);
    Read open{std::move(reader), read.offset, static_cast<std::int64_t>(read.length), 0, false, pump};
    if (admit(request.id, std::move(open), isCancelled)) {
        readAhead(pump, 0);
    }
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

void DisplayFileService::readAhead(const std::shared_ptr<ReadPump>& pump, std::size_t index) {
    disk_->post([pump, index] {
        if (auto service = pump->service.lock()) {
            service->readNextPiece(pump, index);
        }
    });
}

void DisplayFileService::readNextPiece(const std::shared_ptr<ReadPump>& pump, std::size_t index) {
    auto& buffer = pump->buffers[index];
    if (buffer.empty()) {
        buffer = pieceBuffer(pump->length);
    }
    const auto read = readPiece(*pump, buffer);
    bool turns = false;
    {
        const std::lock_guard lock(pump->mutex);
        pump->ahead = read;
        turns = pump->takeTurn();
    }
    // Mostly the piece before is still with the transport, whose taking it queues the turn; only
    // a read that the disk held up is handed on from here. The sealing stays off this thread,
    // which runs at a low priority.
    if (turns) {
        pieceQueue_.execute([self = shared_from_this(), pump] { self->sendNextPiece(pump); });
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
    return {count, std::nullopt};
}

void DisplayFileService::sendNextPiece(const std::shared_ptr<ReadPump>& pump) {
    std::size_t index = 0;
    PieceRead read;
    {
        const std::lock_guard lock(pump->mutex);
        pump->isTurnDue = false;
        if (!pump->ahead || pump->isOver) {
            return;
        }
        index = pump->next;
        read = *std::exchange(pump->ahead, std::nullopt);
    }
    if (isEnded()) {
        return;
    }
    const auto id = pump->request;
    // The turn sees the read as it stands now: a cancel or the end of what was asked for comes
    // before whatever the disk found for the piece ahead.
    struct Step {
        std::optional<FileRequestOutcome> end;
        std::int64_t left = 0;
    };
    const auto step = state_.withLock([&](State& state) -> std::optional<Step> {
        const auto open = state.open.find(id);
        if (open == state.open.end() || !std::holds_alternative<Read>(open->second)) {
            return std::nullopt;
        }
        auto& entry = std::get<Read>(open->second);
        if (entry.isCancelled) {
            return Step{FileRequestOutcome::cancelled};
        }
        if (entry.remaining <= 0) {
            return Step{FileRequestOutcome::ok};
        }
        if (read.end) {
            return Step{read.end};
        }
        entry.offset += read.count;
        entry.remaining -= static_cast<std::int64_t>(read.count);
        entry.sent += static_cast<std::uint32_t>(read.count);
        state.tally.bytesOut += read.count;
        return Step{std::nullopt, entry.remaining};
    });
    // A read no longer open (ended, or taken by a commit naming it) stops without an answer.
    if (!step || step->end) {
        {
            const std::lock_guard lock(pump->mutex);
            pump->isOver = true;
        }
        if (step) {
            finishRead(id, *step->end);
        }
        return;
    }
    {
        const std::lock_guard lock(pump->mutex);
        pump->isInFlight = true;
        pump->isOver = step->left <= 0;
        pump->next = (index + 1) % pieceBuffersPerRead;
    }
    // The next piece is read while this one is sealed and written.
    if (step->left > 0) {
        readAhead(pump, (index + 1) % pieceBuffersPerRead);
    }
    constexpr auto framing = FilesConnection::contentRoomBefore + wire::FileContentHeader::messagePrefixLength +
                             FilesConnection::contentRoomAfter;
    // The buffer, with the pump, stays with the transport until it has written it.
    connection_->sendContentInPlace(std::span(pump->buffers[index]).first(framing + read.count),
                                    [pump](std::optional<ChannelFailure>) { piecePassed(pump); });
    // The last piece asked for ends the read at once, so its answer follows it.
    if (step->left <= 0) {
        finishRead(id, FileRequestOutcome::ok);
    }
}

void DisplayFileService::piecePassed(const std::shared_ptr<ReadPump>& pump) {
    auto service = pump->service.lock();
    if (!service) {
        return;
    }
    bool turns = false;
    {
        const std::lock_guard lock(pump->mutex);
        pump->isInFlight = false;
        turns = pump->takeTurn();
    }
    // The piece ahead is mostly read by now: it goes at once, from the transport's thread.
    if (turns) {
        service->pieceQueue_.execute([service, pump] { service->sendNextPiece(pump); });
    }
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

} // namespace ov
