#pragma once

#include "core/logging/LogSink.h"
#include "core/logging/LogVerbosity.h"
#include "core/logging/LogRepeatKey.h"
#include "core/logging/RepeatedLogLimiter.h"
#include "core/peer/Role.h"
#include "core/peer/StrangerShares.h"
#include "core/time/ByteCount.h"
#include "platform/logging/LogLineFormatter.h"
#include "platform/logging/JournalLogWriter.h"
#include "ports/system/SystemPorts.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace ov {

class SettingsStore;

/// The application's one log sink. Any thread may record at any time: `record` costs one lock, one
/// clock read and a non-blocking enqueue, and never touches the disk. A drain thread writes each
/// admitted entry to the role's log file and to the system log, and, when standard error is a
/// terminal or no journal runs, the same readable line as the file's to standard error (the system
/// log keeps "<private>").
///
/// Memory is bounded: the queue keeps the newest `queueLimit` items (50,000) and pushes out the
/// oldest when producers outrun the disk; the loss is written to the file as one warning before the
/// next entry. `flush` waits until everything recorded before it has been written.
class SystemLogSink final : public LogSink {
public:
    static constexpr ByteCount defaultCapacity{8'388'608};
    static constexpr std::size_t defaultQueueLimit = 50'000;

    /// Receives lines in the log file's form (each ending in a line feed), a batch at a time.
    using TerminalOutput = std::function<void(std::string_view lines)>;

    struct Options {
        std::size_t queueLimit = defaultQueueLimit;
        LogTimeZone timeZone = LogTimeZone::current();
        JournalLogWriter::Output journal = JournalLogWriter::journalIfAny();
        /// Where a person watching the program reads its lines: standard error when it is a
        /// terminal or no journal runs, else none (see `terminalIfAny`).
        TerminalOutput terminal = terminalIfAny();
        /// Where failures of the log files themselves are described (standard error by default).
        std::function<void(const std::string&)> failureOutput;
        /// Holds the drain back until released; lets tests fill the queue deterministically.
        std::shared_future<void> drainGate;
        /// Keeps the files' lines back (the terminal and the system log still get them at once)
        /// until `keepFiles` or `keepOutOfFiles` says whether this copy is the one whose files
        /// they are: a second start that gives way writes nothing into the running copy's file.
        bool holdsFileLines = false;
        /// How lines of one kind from one computer are limited (see `recordRepeatable`). One source
        /// holds keys open for at most 16 computers that are not known (a household's computers
        /// behind one router), 256 keys in all (16 kinds of line each), and a quarter of the table
        /// is kept for known ones.
        RepeatedLogLimiter::Settings repeats{.computersPerOrigin = StrangerShares::repeatComputersPerSource,
                                             .reservedForOwn = StrangerShares::repeatKeysKeptForThePerson,
                                             .keysPerOrigin = StrangerShares::repeatKeysPerSource,
                                             .computersPerNewcomer = StrangerShares::computersOfANewcomer};
        /// How many lines of one kind one source may write a window, whatever computers they name
        /// (see `recordRepeatable`): the coming and going of the computers a crowded host runs.
        RepeatedLogLimiter::Settings originKinds{.burst = StrangerShares::linesOfAKindPerSourceAMinute,
                                                 .window = TimeSpan::minutes(std::int64_t{1}),
                                                 .capacity = 8192};
        /// How many lines of every kind one source may write a window: far below what it takes
        /// to push the log's history out.
        RepeatedLogLimiter::Settings origins{.burst = StrangerShares::linesPerSourceAMinute,
                                             .window = TimeSpan::minutes(std::int64_t{1}),
                                             .capacity = 4096};
        /// How the shares above go along the address tree (see `recordRepeatable`; `StrangerShares`
        /// says how the numbers were chosen), each a minute: of one network (an IPv6 /64, an IPv4
        /// /24, the link-local /64 of one interface), the first `addressesPerNetwork` addresses
        /// that write have a share each; of one wider branch (/56 above the /64, /48 above the
        /// /56, an interface above its /64), the first `branchesPerBranch` branches below that
        /// write. What comes from beyond these is charged to the branch above it, one share for
        /// them all, but for the first lines of newcomers (below).
        std::size_t addressesPerNetwork = StrangerShares::writingAddressesPerNetwork;
        std::size_t branchesPerBranch = StrangerShares::writingBranchesPerBranch;
        /// The branches whose first writers are held at once, to bound the memory; beyond it, a
        /// line is charged to the widest branch of its address.
        std::size_t heldBranches = 4096;
        /// Beyond a branch's first writers, every newcomer address still writes what one computer
        /// needs as its own: the story of one computer (`StrangerShares::computersOfANewcomer`
        /// counts the address's own name as one), at most `firstLines` lines a minute, its further
        /// ones counted. A branch takes
        /// `newcomerBurst` newcomers at once, then one every `newcomerEvery`. `heldNewcomers`
        /// bounds the memory: beyond it, newcomers write under their branch.
        std::size_t newcomerBurst = StrangerShares::newcomerBurst;
        TimeSpan newcomerEvery = StrangerShares::newcomerEvery;
        std::size_t firstLines = StrangerShares::firstLinesOfANewcomer;
        std::size_t heldNewcomers = 8192;
    };

    SystemLogSink(std::filesystem::path folder, std::optional<Role> role, std::string subsystem,
                  ByteCount capacity = defaultCapacity);
    SystemLogSink(std::filesystem::path folder, std::optional<Role> role, std::string subsystem, ByteCount capacity,
                  Options options);
    /// Writes what is still queued, then stops the drain.
    ~SystemLogSink() override;

    SystemLogSink(const SystemLogSink&) = delete;
    SystemLogSink& operator=(const SystemLogSink&) = delete;

    /// "$XDG_STATE_HOME/<app>/Logs", with "~/.local/state" when XDG_STATE_HOME is unset or not
    /// absolute. Not created here.
    static std::filesystem::path defaultFolder(const std::string& appName);

    /// Writes to standard error when it is a terminal, or when no journal runs (standard error is
    /// then where the program's starter keeps its lines: a pipe, a file, the session's error log);
    /// none otherwise: standard error of a program the journal runs is the journal.
    static TerminalOutput terminalIfAny();

    const std::filesystem::path& folder() const noexcept { return folder_; }

    void record(LogEntry entry) override;
    /// Of the entries of one key, the first few of a minute are recorded as any other, the rest
    /// only counted; when the minute has passed, a line says how many of that kind from that source
    /// were left out, and the latest of them follows as it was, so a computer's flood of refused
    /// requests leaves the log's history in place. The entries a key's limit lets through are then
    /// charged to the key's origin, a source (`ConnectionSource`), whatever computers they name: of
    /// one kind it writes at most the `originKinds` burst in a window, of all kinds the `origins`
    /// burst; beyond either its entries are only counted, and make no key of their own, until the
    /// window has passed and a line says how many were left out. So a host that takes a new
    /// identity, or a new address of its network, for each connection writes no more than one that
    /// keeps its own. The origin of a key that names the address it came from (`LogRepeatKey::from`)
    /// is that address, or the branch of the address tree its lines are charged to when its network
    /// already has its first writers (`addressesPerNetwork`, `branchesPerBranch`) and the address
    /// has written its first lines as a newcomer (`firstLines`): a host on one address leaves every
    /// other address of its network its share, every address keeps what one computer needs, and a
    /// host on many addresses of a network writes little more than that network's share. The keys of the person's computer
    /// (`LogRepeatKey::own`) are limited by their own burst alone: what its source spent hides none
    /// of its lines. Counted before the queue: a flood costs one lock an entry.
    void recordRepeatable(LogEntry entry, LogRepeatKey key) override;

    /// Entries recorded from now on go to this role's files (none: the onboarding files). Entries
    /// already queued keep the role they were recorded under.
    void switchRole(std::optional<Role> role);
    /// Logs "Log level: <verbosity>" when the value changed.
    void setVerbosity(LogVerbosity verbosity);
    LogVerbosity verbosity() const;
    /// Keeps the verbosity equal to the stored "advanced.logVerbosity" (its global value; none
    /// stored means standard) from now on, on a thread of its own, until the sink goes or another
    /// store is followed. The store must outlive the following.
    void followVerbosity(SettingsStore& store);

    /// With `holdsFileLines`: the lines held back, and every later one, go to the files (the default
    /// when the sink ends undecided). Without: nothing changes.
    void keepFiles();
    /// With `holdsFileLines`: the lines held back are dropped from the files, and no later line
    /// reaches them; the terminal and the system log go on as before.
    void keepOutOfFiles();

    /// Writes now what the end would write of every open minute of repeats (its count and its
    /// latest line), so that a program's last line can follow them. Repeatable entries recorded
    /// after it (what computers still cause while their connections close) are left out: the
    /// program is ending, and its last line stays its own.
    void endRepeats();
    /// Returns once every item queued before the call was handled (or pushed out of a full queue).
    void flush();
    /// Flushes, then lists the log files that exist (see `LogFileLayout::existingFiles`).
    std::vector<std::filesystem::path> flushedLogFiles();
    /// Shows the log files: every entry queued before is written first, the log folder is made
    /// when it is missing (a failure is ignored), and `opener` opens the folder in the file
    /// manager. The desktop's open call takes a folder, not a selection of files, so the folder is
    /// shown whether or not it holds files yet. True when the opener showed it; false when it could
    /// not (no file manager, say), so the caller can say where the files are (`folder()`).
    asio::awaitable<bool> revealLogFiles(FolderOpener& opener);

    /// The file base name for a role: "Display", "Computer" or, with no role, "Onboarding".
    static std::string baseName(std::optional<Role> role);

private:
    struct EntryItem {
        LogEntry entry;
        std::chrono::system_clock::time_point date;
        std::optional<Role> role;
    };
    struct Barrier {
        std::promise<void> done;
    };
    /// Whether the lines held back, and later ones, reach the files.
    struct FileDecision {
        bool writes = true;
    };
    using Item = std::variant<EntryItem, Barrier, FileDecision>;

    /// Writes the drained entries to the role's file, the terminal and the system log.
    class Writing;

    void enqueue(Item item);
    void drain(std::stop_token stop);
    /// The entries that stand for repeats whose minute passed by `now`, stamped for the queue.
    std::deque<Item> passedRepeats(MonotonicInstant now);
    /// When the drain must wake to write the count of a passing minute; none: no minute is open.
    std::optional<std::chrono::steady_clock::time_point> nextRepeatEnd();
    std::optional<Role> currentRole() const;

    std::filesystem::path folder_;
    std::string subsystem_;
    std::int64_t capacity_;
    Options options_;

    mutable std::mutex configurationLock_;
    LogVerbosity verbosity_ = LogVerbosity::standard;
    std::optional<Role> role_;

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<Item> queue_;
    bool finished_ = false;
    std::int64_t droppedEntries_ = 0; // guarded by queueLock_

    std::mutex repeatLock_;
    RepeatedLogLimiter repeats_; // guarded by repeatLock_
    bool repeatsEnded_ = false;  // guarded by repeatLock_
    /// What an origin may write: its lines of each kind (keyed by the kind and the origin), and its
    /// lines of every kind (keyed by the origin alone).
    class OriginShare;
    std::unique_ptr<OriginShare> originKinds_; // guarded by repeatLock_
    std::unique_ptr<OriginShare> origins_;     // guarded by repeatLock_
    /// What a newcomer beyond its branch's first writers may write of every kind.
    std::unique_ptr<OriginShare> newcomers_; // guarded by repeatLock_
    /// Which branch of the address tree an address's lines are charged to.
    class OriginTree;
    std::unique_ptr<OriginTree> originTree_; // guarded by repeatLock_

    std::jthread drainThread_;

    class VerbosityFollower;
    std::mutex followerLock_;
    std::unique_ptr<VerbosityFollower> follower_; // guarded by followerLock_
};

} // namespace ov
