#include "platform/logging/SystemLogSink.h"
#include "platform/logging/SystemLogSinkOrigins.h"
#include "platform/account/HomeFolder.h"
#include "platform/clock/UptimeClock.h"

#include "platform/logging/LogFileLayout.h"
#include "platform/logging/LogFileWriter.h"
#include "core/settings/SettingsCatalog.h"
#include "ports/store/SettingsStore.h"
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <string_view>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace ov {
namespace {

void writeToStandardError(const std::string& text) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

/// Writes all of `text`: a terminal may take a large batch in parts.
void writeAllToStandardError(std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // the terminal went away: the file still has every line
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

/// The background task that follows the verbosity setting: its own small context and thread, so
/// that the sink needs no executor from its owner. Stopping closes the change stream, which ends
/// the task, and joins the thread. Defined before the sink's constructors, which destroy follower_
/// when they throw and so need the class complete.
class SystemLogSink::VerbosityFollower {
public:
    VerbosityFollower(SystemLogSink& sink, SettingsStore& store) {
        // Subscribed before the first read: no change made meanwhile is missed.
        auto changes = store.changes();
        changesFeeder_ = changes.feeder();
        asio::co_spawn(context_, follow(sink, store, std::move(changes)), asio::detached);
        thread_ = std::jthread([this] {
            ::pthread_setname_np(::pthread_self(), "ov-log-level");
            context_.run();
        });
    }
    ~VerbosityFollower() {
        changesFeeder_.close();
        thread_.join();
    }
    VerbosityFollower(const VerbosityFollower&) = delete;
    VerbosityFollower& operator=(const VerbosityFollower&) = delete;

private:
    static asio::awaitable<void> follow(SystemLogSink& sink, SettingsStore& store, AsyncQueue<SettingAddress> changes) {
        const auto& setting = SettingsCatalog::logVerbosity();
        const auto address = setting.address();
        sink.setVerbosity(setting.resolve(co_await store.value<LogVerbosity>(address)));
        while (auto changed = co_await changes.next()) {
            if (*changed == address) {
                sink.setVerbosity(setting.resolve(co_await store.value<LogVerbosity>(address)));
            }
        }
    }

    asio::io_context context_{1};
    AsyncQueue<SettingAddress>::Feeder changesFeeder_;
    std::jthread thread_;
};

SystemLogSink::SystemLogSink(std::filesystem::path folder, std::optional<Role> role, std::string subsystem,
                             ByteCount capacity)
    : SystemLogSink(std::move(folder), role, std::move(subsystem), capacity, Options{}) {}

SystemLogSink::SystemLogSink(std::filesystem::path folder, std::optional<Role> role, std::string subsystem,
                             ByteCount capacity, Options options)
    : folder_(std::move(folder)), subsystem_(std::move(subsystem)), capacity_(capacity.bytes()),
      options_(std::move(options)), role_(role), repeats_(options_.repeats),
      originKinds_(std::make_unique<OriginShare>(options_.originKinds)),
      origins_(std::make_unique<OriginShare>(options_.origins)),
      newcomers_(std::make_unique<OriginShare>(RepeatedLogLimiter::Settings{
          .burst = static_cast<std::int64_t>(options_.firstLines), .window = options_.origins.window,
          .capacity = options_.heldNewcomers})),
      originTree_(std::make_unique<OriginTree>(options_, options_.origins.window)) {
    if (options_.queueLimit == 0) {
        options_.queueLimit = 1;
    }
    drainThread_ = std::jthread([this](std::stop_token stop) { drain(stop); });
}

void SystemLogSink::followVerbosity(SettingsStore& store) {
    std::lock_guard lock(followerLock_);
    follower_.reset();
    follower_ = std::make_unique<VerbosityFollower>(*this, store);
}

SystemLogSink::~SystemLogSink() {
    {
        std::lock_guard lock(followerLock_);
        follower_.reset();
    }
    {
        std::lock_guard lock(queueLock_);
        finished_ = true;
    }
    queueChanged_.notify_all();
    drainThread_.join();
}

std::filesystem::path SystemLogSink::defaultFolder(const std::string& appName) {
    std::filesystem::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        state = xdg;
    } else {
        state = homeFolder().value_or("/") / ".local" / "state";
    }
    return state / appName / "Logs";
}

SystemLogSink::TerminalOutput SystemLogSink::terminalIfAny() {
    if (::isatty(STDERR_FILENO) != 1 && JournalLogWriter::journalIfAny()) {
        return nullptr;
    }
    return [](std::string_view lines) { writeAllToStandardError(lines); };
}

std::string SystemLogSink::baseName(std::optional<Role> role) {
    if (!role) {
        return "Onboarding";
    }
    return *role == Role::display ? "Display" : "Computer";
}

void SystemLogSink::record(LogEntry entry) {
    std::optional<Role> role;
    {
        std::lock_guard lock(configurationLock_);
        if (!includes(verbosity_, entry.level)) {
            return;
        }
        role = role_;
    }
    enqueue(EntryItem{std::move(entry), std::chrono::system_clock::now(), role});
}

void SystemLogSink::recordRepeatable(LogEntry entry, LogRepeatKey key) {
    {
        std::lock_guard lock(configurationLock_);
        if (!includes(verbosity_, entry.level)) {
            return;
        }
    }
    const MonotonicInstant now = UptimeClock::readNow();
    // A passed minute's count goes first, so that it is not taken for the new minute's.
    for (auto& item : passedRepeats(now)) {
        enqueue(std::move(item));
    }
    bool admitted = false;
    {
        std::lock_guard lock(repeatLock_);
        if (repeatsEnded_) {
            return;
        }
        bool newcomer = false;
        if (key.from && !key.own) {
            auto charge = originTree_->chargedTo(*key.from, now);
            key.origin = std::move(charge.origin);
            newcomer = charge.newcomer;
            key.newcomer = newcomer;
        }
        if (key.origin.empty()) {
            admitted = repeats_.admits(key, entry, now);
        } else {
            // A spent share's entries open no key's window: what a host that changes its identity
            // each time names stays out of the table the other computers' first lines need.
            const LogRepeatKey origin{{}, key.origin};
            const LogRepeatKey kind{key.kind, key.origin};
            if (key.own) {
                // A known computer's first lines are its own, whatever its origin has spent.
                admitted = repeats_.admits(key, entry, now);
            } else if (newcomer && newcomers_->isSpent(origin)) {
                newcomers_->count(origin, entry, now);
            } else if (origins_->isSpent(origin)) {
                origins_->count(origin, entry, now);
            } else if (originKinds_->isSpent(kind)) {
                originKinds_->count(kind, entry, now);
            } else if (repeats_.admits(key, entry, now)) {
                admitted = originKinds_->charge(kind, entry, now) && origins_->charge(origin, entry, now) &&
                           (!newcomer || newcomers_->charge(origin, entry, now));
            }
        }
    }
    if (admitted) {
        record(std::move(entry));
    }
}

std::deque<SystemLogSink::Item> SystemLogSink::passedRepeats(MonotonicInstant now) {
    std::vector<LogEntry> lines;
    {
        std::lock_guard lock(repeatLock_);
        const auto passed = [now](const std::optional<MonotonicInstant>& end) { return end && !(now < *end); };
        if (!passed(repeats_.nextEnd()) && !passed(originKinds_->nextEnd()) && !passed(origins_->nextEnd()) &&
            !passed(newcomers_->nextEnd())) {
            return {};
        }
        for (const auto& summary : repeats_.ended(now)) {
            auto summaryLines = repeats_.summaryLines(summary);
            std::move(summaryLines.begin(), summaryLines.end(), std::back_inserter(lines));
        }
        originKinds_->appendPassed(now, lines);
        origins_->appendPassed(now, lines);
        newcomers_->appendPassed(now, lines);
    }
    std::deque<Item> items;
    const auto date = std::chrono::system_clock::now();
    const auto role = currentRole();
    for (auto& line : lines) {
        items.emplace_back(EntryItem{std::move(line), date, role});
    }
    return items;
}

std::optional<std::chrono::steady_clock::time_point> SystemLogSink::nextRepeatEnd() {
    std::lock_guard lock(repeatLock_);
    std::optional<MonotonicInstant> end = repeats_.nextEnd();
    for (const auto& share : {originKinds_->nextEnd(), origins_->nextEnd(), newcomers_->nextEnd()}) {
        if (share && (!end || *share < *end)) {
            end = share;
        }
    }
    if (!end) {
        return std::nullopt;
    }
    // The steady clock reads CLOCK_MONOTONIC, as UptimeClock does.
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(end->nanoseconds()))));
}

std::optional<Role> SystemLogSink::currentRole() const {
    std::lock_guard lock(configurationLock_);
    return role_;
}

void SystemLogSink::switchRole(std::optional<Role> role) {
    std::lock_guard lock(configurationLock_);
    role_ = role;
}

void SystemLogSink::setVerbosity(LogVerbosity verbosity) {
    {
        std::lock_guard lock(configurationLock_);
        if (verbosity_ == verbosity) {
            return;
        }
        verbosity_ = verbosity;
    }
    info(LogCategory::diagnostics, "Log level: " + std::string(toToken(verbosity)));
}

LogVerbosity SystemLogSink::verbosity() const {
    std::lock_guard lock(configurationLock_);
    return verbosity_;
}

void SystemLogSink::enqueue(Item item) {
    std::unique_lock lock(queueLock_);
    if (finished_) {
        lock.unlock();
        if (auto* barrier = std::get_if<Barrier>(&item)) {
            barrier->done.set_value();
        }
        return;
    }
    if (queue_.size() >= options_.queueLimit) {
        // A decision about the files is never pushed out: the entry after it goes instead.
        const auto oldest = queue_.size() > 1 && std::holds_alternative<FileDecision>(queue_.front())
                                ? std::next(queue_.begin())
                                : queue_.begin();
        Item pushedOut = std::move(*oldest);
        queue_.erase(oldest);
        if (auto* barrier = std::get_if<Barrier>(&pushedOut)) {
            barrier->done.set_value(); // a flush must not wait for a barrier that will never come
        } else {
            ++droppedEntries_;
        }
    }
    const bool wasEmpty = queue_.empty();
    queue_.push_back(std::move(item));
    lock.unlock();
    if (wasEmpty) { // the drain only ever waits on an empty queue
        queueChanged_.notify_one();
    }
}

void SystemLogSink::keepFiles() {
    enqueue(FileDecision{true});
}

void SystemLogSink::keepOutOfFiles() {
    enqueue(FileDecision{false});
}

void SystemLogSink::endRepeats() {
    {
        std::lock_guard lock(repeatLock_);
        repeatsEnded_ = true;
    }
    for (auto& item : passedRepeats(MonotonicInstant(~std::uint64_t{0}))) {
        enqueue(std::move(item));
    }
}

void SystemLogSink::flush() {
    std::promise<void> done;
    auto finished = done.get_future();
    enqueue(Barrier{std::move(done)});
    finished.wait();
}

asio::awaitable<bool> SystemLogSink::revealLogFiles(FolderOpener& opener) {
    flush();
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // Made apart from its co_await (GCC 12 destroys temporaries of a co_await expression twice).
    auto opening = opener.open(folder_);
    co_return co_await std::move(opening);
}

std::vector<std::filesystem::path> SystemLogSink::flushedLogFiles() {
    flush();
    return LogFileLayout::existingFiles(folder_);
}

/// The lines of a batch are formatted into one buffer and reach the file in one append: one lock,
/// one check of the file and one write for the lot. A barrier or a change of role writes what
/// came before it first; a very large batch is written in parts so the buffer stays small. Lines
/// go to the system log after the file, so a failure of the file is told first.
class SystemLogSink::Writing {
public:
    explicit Writing(const SystemLogSink& sink)
        : sink_(sink), files_(sink.options_.holdsFileLines ? Files::held : Files::written),
          formatter_(sink.options_.timeZone),
          journal_(sink.subsystem_, JournalVisibility::redacted, sink.options_.journal),
          reportFailure_([failureOutput = sink.options_.failureOutput, subsystem = sink.subsystem_,
                          this](const std::string& failure) {
              const std::string text = subsystem + " log: " + failure + "\n";
              if (failureOutput) {
                  failureOutput(text);
              } else {
                  writeToStandardError(text);
              }
              journal_.write(LogEntry{LogLevel::error, LogCategory::diagnostics, failure});
          }) {}
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    /// Writes one batch; `dropped` entries that never reached the queue are told of first.
    void write(std::deque<Item>& batch, std::int64_t dropped) {
        for (auto& item : batch) {
            if (auto* barrier = std::get_if<Barrier>(&item)) {
                writeLines();
                barrier->done.set_value();
                continue;
            }
            if (const auto* decision = std::get_if<FileDecision>(&item)) {
                writeLines();
                decide(decision->writes);
                continue;
            }
            auto& entryItem = std::get<EntryItem>(item);
            if (files_ != Files::written) {
                if (files_ == Files::held) {
                    hold(entryItem, dropped);
                }
                dropped = 0;
                append(entryItem);
                continue;
            }
            if (!writer_ || writerRole_ != entryItem.role) {
                writeLines();
                writer_ = std::make_unique<LogFileWriter>(LogFileLayout{sink_.folder_, baseName(entryItem.role)},
                                                          sink_.capacity_, reportFailure_);
                writerRole_ = entryItem.role;
            }
            if (dropped > 0) {
                const LogEntry warning{LogLevel::warning, LogCategory::diagnostics,
                                       fmt::format("{} log entries were dropped while logging fell behind", dropped)};
                formatter_.appendLine(lines_, warning, entryItem.date);
                lineEnds_.push_back(lines_.size());
                dropped = 0;
            }
            append(entryItem);
        }
        writeLines();
    }

    /// The entry's line, for the files (unless they are kept out) and the system log; a full part
    /// is written out.
    void append(const EntryItem& entryItem) {
        formatter_.appendLine(lines_, entryItem.entry, entryItem.date);
        lineEnds_.push_back(lines_.size());
        forSystemLog_.push_back(&entryItem.entry);
        if (lines_.size() >= partLimit) {
            writeLines();
        }
    }

    /// The sink ends: lines still held back go to the files, as nobody said they were not theirs.
    void finish() {
        if (files_ == Files::held) {
            decide(true);
        }
    }

private:
    static constexpr std::size_t partLimit = 256 * 1024;
    /// What the lines held back may take; a start writes a few dozen.
    static constexpr std::size_t heldLimit = 1024 * 1024;

    /// Where the entries' lines go besides the terminal and the system log.
    enum class Files { written, held, keptOut };

    void hold(const EntryItem& entryItem, std::int64_t dropped) {
        heldDropped_ += dropped;
        const std::size_t size = entryItem.entry.message.size() + sizeof(EntryItem);
        if (heldBytes_ + size > heldLimit) {
            ++heldDropped_;
            return;
        }
        heldBytes_ += size;
        held_.push_back(entryItem);
    }

    /// Ends the holding: the held lines reach the files, in the order recorded, or are let go.
    void decide(bool writes) {
        if (files_ != Files::held) {
            return;
        }
        files_ = writes ? Files::written : Files::keptOut;
        std::deque<EntryItem> held;
        held.swap(held_);
        const std::int64_t dropped = std::exchange(heldDropped_, 0);
        heldBytes_ = 0;
        if (!writes || held.empty()) {
            return;
        }
        // Already on the terminal and in the system log: only the files take them now.
        std::string lines;
        std::vector<std::size_t> ends;
        bool droppedTold = dropped == 0;
        for (const auto& entryItem : held) {
            if (!writer_ || writerRole_ != entryItem.role) {
                if (writer_ && !lines.empty()) {
                    writer_->append(lines, ends);
                }
                lines.clear();
                ends.clear();
                writer_ = std::make_unique<LogFileWriter>(LogFileLayout{sink_.folder_, baseName(entryItem.role)},
                                                          sink_.capacity_, reportFailure_);
                writerRole_ = entryItem.role;
            }
            if (!droppedTold) {
                const LogEntry warning{LogLevel::warning, LogCategory::diagnostics,
                                       fmt::format("{} log entries were dropped while logging fell behind", dropped)};
                formatter_.appendLine(lines, warning, entryItem.date);
                ends.push_back(lines.size());
                droppedTold = true;
            }
            formatter_.appendLine(lines, entryItem.entry, entryItem.date);
            ends.push_back(lines.size());
        }
        if (writer_ && !lines.empty()) {
            writer_->append(lines, ends);
        }
    }

    void writeLines() {
        if (writer_ && !lines_.empty() && files_ == Files::written) {
            writer_->append(lines_, lineEnds_);
        }
        if (sink_.options_.terminal && !lines_.empty()) {
            sink_.options_.terminal(lines_);
        }
        for (const LogEntry* entry : forSystemLog_) {
            journal_.write(*entry);
        }
        lines_.clear();
        lineEnds_.clear();
        forSystemLog_.clear();
    }

    const SystemLogSink& sink_;
    Files files_;
    std::deque<EntryItem> held_;
    std::size_t heldBytes_ = 0;
    std::int64_t heldDropped_ = 0;
    const LogLineFormatter formatter_;
    const JournalLogWriter journal_;
    const std::function<void(const std::string&)> reportFailure_;
    std::unique_ptr<LogFileWriter> writer_;
    std::optional<Role> writerRole_;
    std::string lines_;
    std::vector<std::size_t> lineEnds_;
    std::vector<const LogEntry*> forSystemLog_;
};

void SystemLogSink::drain(std::stop_token) {
    ::pthread_setname_np(::pthread_self(), "Orvane log");
    // Standard error may be a pipe whose reader has gone: the write then fails here instead of
    // ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    if (options_.drainGate.valid()) {
        options_.drainGate.wait();
    }
    Writing writing(*this);
    // Items are taken in batches: one lock and at most one wake-up per batch, not per entry.
    std::deque<Item> batch;
    while (true) {
        std::int64_t dropped = 0;
        // A minute of repeats that passes wakes the drain for its count, even when nothing else comes.
        const auto repeatEnd = nextRepeatEnd();
        bool finished = false;
        {
            std::unique_lock lock(queueLock_);
            const auto ready = [this] { return finished_ || !queue_.empty(); };
            if (repeatEnd) {
                queueChanged_.wait_until(lock, *repeatEnd, ready);
            } else {
                queueChanged_.wait(lock, ready);
            }
            finished = finished_ && queue_.empty();
            batch.swap(queue_);
            dropped = std::exchange(droppedEntries_, 0);
        }
        // At the end every open minute counts as passed: no count is lost.
        auto repeats = passedRepeats(finished ? MonotonicInstant(~std::uint64_t{0}) : UptimeClock::readNow());
        std::move(repeats.begin(), repeats.end(), std::back_inserter(batch));
        if (!batch.empty() || dropped > 0) {
            writing.write(batch, dropped);
        }
        batch.clear();
        if (finished) {
            writing.finish();
            return; // finished and everything written
        }
    }
}

} // namespace ov
