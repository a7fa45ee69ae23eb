#pragma once

#include "application/files/FilesChangeCoalescer.h"
#include "core/concurrency/LockedValue.h"
#include "core/time/TimeSpan.h"
#include "ports/files/FileTreeAccess.h"
#include "ports/files/FileTreeFailure.h"
#include "ports/files/FilesConnection.h"
#include "wire/files/FilesAccessState.h"
#include "wire/files/FilesReply.h"
#include "wire/files/FilesRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ov {

class ClockService;
class FilesDiskQueue;
class LogSink;

/// Serves one computer's files connection: tells it where it stands (not shared, awaiting approval,
/// allowed with its roots, denied), answers its list, stat, read, upload, commit, folder, rename,
/// trash and cancel requests against the allowed volumes, and sends change notes of what it looks
/// at. Whom to serve is decided by the caller (`awaitAsk`, `awaitApproval`, `allow`, `end`).
///
/// Promises: nothing touches the disk on the connection's queue: every file tree call runs on the
/// disk queue, at most 32 requests of one connection wait there and at most 32 reads and uploads
/// are open, each read with one piece of 256 KiB in flight: the next is read once the transport has
/// taken it (sealed where it lies, no copy); the buffers are kept for the next reads. Upload chunks
/// are written as they come, and the connection reads nothing more until the chunks it handed on are written: a slow disk
/// holds that computer back and no thread waits for it. A computer that breaks the protocol (a
/// request before access was allowed, a reused open identifier, too many requests, content outside
/// an open upload) is disconnected, never answered. A folder the computer listed is followed for
/// its changes from before its answer on, and for as long as its volume is shared, whatever the
/// disk runs first and however often the volumes are given again. An upload becomes a file only
/// when committed with exactly its announced size; anything else leaves no file behind. Nothing is
/// sent once the service has ended.
class DisplayFileService final : public FilesConnectionOutput, public std::enable_shared_from_this<DisplayFileService> {
public:
    using Callback = std::function<void(DisplayFileService&)>;

    static constexpr TimeSpan askDeadline = TimeSpan::seconds(10);
    static constexpr std::size_t maximumWaiting = 32;
    static constexpr std::size_t maximumOpen = 32;
    static constexpr std::size_t pageLength = 1000;
    static constexpr std::size_t pieceLength = 262'144;
    /// The pieces of one read that may be read and not yet taken by the transport at once: one, so a
    /// read holds one piece's buffer whatever the computer asks.
    static constexpr std::size_t piecesInFlight = 1;

    struct Tally {
        std::int64_t requests = 0;
        std::int64_t failures = 0;
        std::uint64_t bytesOut = 0;
        std::uint64_t bytesIn = 0;
        std::int64_t ignoredAsks = 0;
        friend bool operator==(const Tally&, const Tally&) = default;
    };

    /// `asked` runs when the computer asks for access while told not shared; `ended` once, after
    /// the connection closed. Both on the connection's queue. `disk` is this connection's alone.
    /// `epoch` none: drawn at random.
    static std::shared_ptr<DisplayFileService> make(std::shared_ptr<FilesConnection> connection,
                                                    std::shared_ptr<FileTreeAccess> tree,
                                                    std::shared_ptr<ClockService> clock,
                                                    std::shared_ptr<FilesDiskQueue> disk, std::shared_ptr<LogSink> log,
                                                    Callback asked, Callback ended,
                                                    std::optional<std::uint32_t> epoch = std::nullopt);
    ~DisplayFileService() override;

    /// Tells the computer the files are not shared with it and closes the connection unless it
    /// asks, is allowed or is ended within 10 s.
    void awaitAsk();
    void awaitApproval();
    /// Gives access to these volumes. Again: the roots are sent anew; the watch goes on where the
    /// same volumes are shared, else a new one follows every listed folder still there before it
    /// replaces the old.
    void allow(std::vector<FileTreeVolume> volumes);
    /// Tells the computer `answer` and closes the connection.
    void end(wire::FilesAccessState answer);

    std::uint32_t epoch() const noexcept { return epoch_; }
    Tally tally() const;

    void filesConnectionDidReceive(FilesConnection& connection, const wire::FilesRequest& request) override;
    void filesConnectionDidAsk(FilesConnection& connection) override;
    void filesConnectionDidReceive(FilesConnection& connection, const wire::FileContent& content) override;
    void filesConnectionDidClose(FilesConnection& connection, const ConnectionClosureCause& cause) override;

    /// The roots announced for these volumes: those whose names the channel can carry.
    static std::vector<wire::FileRoot> roots(const std::vector<FileTreeVolume>& volumes);
    /// None for an item whose version the wire cannot carry (no bytes or more than 64).
    static std::optional<wire::FileItem> fileItem(const FileTreeItem& item);

private:
    struct Allowed {
        std::vector<FileTreeVolume> volumes;
    };
    struct Admitting {};
    struct NotShared {};
    struct AwaitingApproval {};
    struct Ended {};
    using Access = std::variant<Allowed, Admitting, NotShared, AwaitingApproval, Ended>;

    struct PageAsk {
        std::uint32_t request = 0;
        std::size_t start = 0;
    };
    struct Listing {
        FileTreeLocation folder;
        std::vector<FileTreeItem> items;
    };
    class ReadPump;
    struct Read {
        /// Shared: a disk turn reads with it outside the lock while the read may end and be erased.
        std::shared_ptr<FileTreeReader> reader;
        std::uint64_t offset = 0;
        std::int64_t remaining = 0;
        std::uint32_t sent = 0;
        bool isCancelled = false;
        /// Shared with the disk turns that fill its pieces and the transport's writes that free them.
        std::shared_ptr<ReadPump> pump;
    };
    class UploadChain;
    struct Upload {
        /// The upload's writes, commit and discard, one after another on the disk queue; it keeps
        /// the outcome of the first failed write. The turn it queues on the disk keeps it too.
        std::shared_ptr<UploadChain> chain;
        std::uint64_t size = 0;
        std::uint64_t received = 0;
        /// Where it goes, for the log of a refused commit.
        std::string path;
    };
    using Open = std::variant<Read, Upload>;

    struct State {
        Access access = Admitting{};
        std::optional<Listing> listing;
        std::unordered_map<std::uint32_t, Open> open;
        FilesChangeCoalescer changes;
        std::shared_ptr<FileTreeWatch> watch;
        /// The folders the computer listed (the tops aside), by the item it saw there: the watch
        /// follows them, and a watch that replaces it follows them before it does. At most
        /// `FileTreeWatch::maximumFollowed`: one more starts afresh, as a watch does, and the
        /// computer hears that everything changed.
        std::unordered_map<FileTreeFolder, std::uint64_t> followed;
        /// Watches asked for by `allow`, counted; and which of them `watch` is. Watches are set up
        /// on the disk queue, where a later one may be ready first: only a newer one replaces.
        std::uint64_t watchesAsked = 0;
        std::uint64_t watchTurn = 0;
        bool isFlushScheduled = false;
        /// The system refused to follow a folder and the log said so: it says so once.
        bool hasLoggedRefusal = false;
        Tally tally;
        std::unordered_map<std::uint32_t, bool> working;
        std::unordered_map<FileTreeLocation, std::vector<PageAsk>> lists;
    };

    /// What a disk operation gives its continuation: the result, or the failure it met.
    template <class T>
    using Outcome = std::variant<T, FileTreeFailure>;

    /// What a request asked, as a refusal's log line names it: the operation as the computer meant
    /// it ("replace" for an upload over an item) and the path it gave, made safe to log.
    struct Asked {
        std::string_view operation;
        std::string path;
    };
    static Asked asked(const wire::FilesRequest& request);
    static Asked asked(std::string_view operation, const FileTreeLocation& location);
    /// A path a computer gave, quoted for the log, at most a few hundred bytes (the log line escapes
    /// its control characters, as it does in every message).
    static std::string loggedPath(const std::vector<std::string>& names);

    DisplayFileService(std::shared_ptr<FilesConnection> connection, std::shared_ptr<FileTreeAccess> tree,
                       std::shared_ptr<ClockService> clock, std::shared_ptr<FilesDiskQueue> disk,
                       std::shared_ptr<LogSink> log, Callback asked, Callback ended, std::uint32_t epoch);

    void onQueue(std::function<void(DisplayFileService&)> work);
    /// Runs `operation` on the disk queue with the request entered in `working`, then
    /// `then(result, wasCancelled)` on the connection's queue; a failure refuses the request.
    template <class T>
    void onDisk(const wire::FilesRequest& request, std::function<T(FileTreeAccess&)> operation,
                std::function<void(T, bool)> then);

    bool isEnded() const;
    std::optional<std::vector<FileTreeVolume>> allowedVolumes() const;
    FileTreeLocation location(const wire::FileAddress& address, const std::vector<FileTreeVolume>& volumes) const;
    void perform(const wire::FilesRequest& request, const std::vector<FileTreeVolume>& volumes);
    void cancel(std::uint32_t request);
    void reply(wire::FilesReply reply);
    void send(const wire::FilesAccessState& state);
    /// Answers the request with the failure's outcome and logs, once, what was refused and why.
    void refuse(std::uint32_t request, const Asked& asked, const FileTreeFailure& failure);
    static wire::WireFileOutcome wireOutcome(FileRequestOutcome outcome) noexcept;
    void violation(std::string_view reason);
    void finish();

    void list(const wire::FilesRequest& request, FileTreeLocation folder, std::size_t start);
    void startList(const FileTreeLocation& folder, std::vector<PageAsk> asks);
    void listed(const FileTreeLocation& folder, const std::vector<PageAsk>& asks, Outcome<std::vector<FileTreeItem>> result);
    void page(const PageAsk& ask, const FileTreeLocation& folder, const std::vector<FileTreeItem>& items);
    void answerItem(std::uint32_t request, const Asked& asked, const FileTreeItem& item);

    void openRead(const wire::FilesRequest& request, std::shared_ptr<FileTreeReader> reader, bool isCancelled);
    bool admit(std::uint32_t request, Open open, bool isCancelled);
    /// What one turn of a read got from the disk: the file bytes in the piece, and how the read
    /// ended when it did.
    struct PieceRead {
        std::size_t count = 0;
        std::optional<FileRequestOutcome> end;
    };
    /// Queues a turn on the disk for the read's next pieces unless one is queued or none is free.
    void readAhead(const std::shared_ptr<ReadPump>& pump);
    /// On the disk: reads pieces into the free buffers, one after another.
    void readPieces(const std::shared_ptr<ReadPump>& pump);
    PieceRead readPiece(const ReadPump& pump, std::span<std::uint8_t> buffer);
    /// On the queue: hands the pieces read to the connection in order, then the answer once over.
    void sendReadyPieces(const std::shared_ptr<ReadPump>& pump);
    /// A piece was written (on the transport's thread): its buffer is free to read into again.
    static void piecePassed(const std::shared_ptr<ReadPump>& pump, std::size_t index);
    /// A buffer for a piece of `length` file bytes with the connection's room around it; full
    /// pieces' buffers come back through `keepPieceBuffer`, so steady reads allocate none.
    std::vector<std::uint8_t> pieceBuffer(std::size_t length);
    void keepPieceBuffer(std::vector<std::uint8_t> buffer);
    void finishRead(std::uint32_t request, FileRequestOutcome outcome);
    /// A begun upload enters the open requests (answered ok) unless cancelled meanwhile or over the limit.
    void openUpload(std::uint32_t request, std::uint64_t size, std::string path, std::shared_ptr<FileTreeUpload> upload,
                    bool isCancelled);
    /// The upload's file is discarded after every write queued before.
    static void discardUpload(UploadChain& chain);
    void commit(const wire::FilesRequest& request, std::uint32_t upload);
    /// A buffer for an upload chunk's bytes, and its way back once written.
    std::vector<std::uint8_t> chunkBuffer();
    void recycle(std::vector<std::uint8_t> buffer);

    /// On the disk: a watch of `volumes` that follows every listed folder still there, then takes
    /// the place of the watch before unless a newer one was asked for meanwhile.
    void replaceWatch(const std::vector<FileTreeVolume>& volumes, std::uint64_t turn, bool isRefresh);
    /// On the disk, before the folder is read: it joins the followed folders, and the watch follows it.
    void follow(const FileTreeLocation& folder);
    void watchChanged(const FileTreeChange& change);
    /// Says once per connection that the system refused to follow a folder, so the view may go stale.
    void logRefusal(const FileTreeWatchRefusal& refusal);
    void flushChanges();

    const std::shared_ptr<FilesConnection> connection_;
    /// Shared with the file sharing and every other connection's service; this service's disk
    /// turns hold it, and with it these, and its timers hold the clock.
    const std::shared_ptr<FileTreeAccess> tree_;
    const std::shared_ptr<ClockService> clock_;
    /// This connection's own, so that another computer's slow or stuck disk work never queues in
    /// front of this one's (and this one's in front of no other's).
    const std::shared_ptr<FilesDiskQueue> disk_;
    const std::shared_ptr<LogSink> log_;
    const Callback asked_;
    const Callback ended_;
    const std::uint32_t epoch_;
    /// The connection's queue, asked once never to run work in its caller: each `post` would wrap
    /// the queue anew, and wrapping allocates, so a read's pieces hop onto it with `execute`.
    const asio::any_io_executor pieceQueue_;
    LockedValue<State> state_;
    /// One chunk buffer kept from the last write, so that a steady upload allocates none; and the
    /// buffers of whole pieces that reads gave back, up to the vector's capacity.
    std::mutex spareMutex_;
    std::vector<std::uint8_t> spare_;
    std::vector<std::vector<std::uint8_t>> sparePieces_;
};

} // namespace ov
