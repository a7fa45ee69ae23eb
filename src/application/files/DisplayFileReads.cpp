// Reads: a read's pieces go round a few pooled buffers from the disk queue to the connection and
// back, each sealed where it lies and written from there, the answer after the last piece.

#include "application/files/DisplayFileService.h"

#include "core/concurrency/ExecutorTarget.h"
#include "core/concurrency/HandlerMemory.h"
#include "core/logging/LogSink.h"
#include "ports/files/FilesDiskQueue.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"

#include <asio/bind_allocator.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <algorithm>
#include <array>
#include <exception>

namespace ov {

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

    using ContextStrand = asio::strand<asio::io_context::executor_type>;

    ReadPump(std::weak_ptr<DisplayFileService> service, std::uint32_t request, std::size_t length,
             const asio::any_io_executor& queue)
        : service(std::move(service)), request(request), length(length) {
        if (const auto* strand = executorTarget<ContextStrand>(queue)) {
            queueStrand = *strand;
        }
    }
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
    /// The connection's queue where it is a strand of an I/O context, and the memory of the hop
    /// that wakes it from a disk thread: Asio recycles memory only on its own threads, so that hop
    /// (one at a time, under `isDrainDue`) would otherwise allocate for each piece.
    std::optional<ContextStrand> queueStrand;
    const std::shared_ptr<HandlerMemory> handOff = std::make_shared<HandlerMemory>();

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

void DisplayFileService::openRead(const wire::FilesRequest& request, std::shared_ptr<FileTreeReader> reader,
                                  bool isCancelled) {
    const auto& read = std::get<wire::FilesRequest::Read>(request.operation);
    const auto piece = std::min<std::size_t>(read.length, pieceLength);
    auto pump = std::make_shared<ReadPump>(weak_from_this(), request.id, piece, connection_->queue());
    Read open{std::move(reader), read.offset, static_cast<std::int64_t>(read.length), 0, false, pump};
    if (admit(request.id, std::move(open), isCancelled)) {
        readAhead(pump);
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
            auto drain = [self = shared_from_this(), pump] { self->sendReadyPieces(pump); };
            if (pump->queueStrand) {
                asio::post(*pump->queueStrand, asio::bind_allocator(HandlerAllocator<void>(pump->handOff), std::move(drain)));
            } else {
                pieceQueue_.execute(std::move(drain));
            }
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

} // namespace ov
