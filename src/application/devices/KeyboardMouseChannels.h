#pragma once

#include "core/concurrency/LockedValue.h"
#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseSample.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/time/MonotonicInstant.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ov {

class DisplayPeerConnection;
class LogSink;

/// The one display-wide book through which this machine's keyboard and mouse leave for computers.
/// Per computer it keeps the sealed control connection that carries the input, the state the
/// computer stated, its clock offset and the samples not yet sent.
///
/// Promises: at most one keyboard-and-mouse message per computer is being written at a time; the
/// samples that arrive meanwhile queue (consecutive moves and consecutive points merged) and the
/// next message carries up to 64 of them as soon as the previous one was written. Input never
/// travels over a control connection that is not sealed. A message that cannot be handed over
/// keeps its key and button releases queued, so no key stays down on the computer. A computer whose
/// writes stop completing while input keeps coming is reported stalled (`status` answers `waiting`,
/// observers hear of it, a warning is logged) and keeps only its releases queued, so the queue stays
/// bounded and the input stays on this machine until the write completes.
///
/// What a computer's channel makes this program write goes through the log its session hands in
/// with the channel (the computer's own, which limits its repeats), as do the lines others write
/// about that computer (`logOf`).
///
/// Shared across threads: every operation takes the book's lock for its own step; the change
/// callback sits behind a second lock; neither the callback nor a write runs under a lock. Make it
/// with `make`: write completions hold the book weakly.
class KeyboardMouseChannels : public std::enable_shared_from_this<KeyboardMouseChannels> {
public:
    /// Unmerged samples queued behind a write in flight beyond which the computer counts as stalled.
    static constexpr std::size_t stallingQueue = 512;

    static std::shared_ptr<KeyboardMouseChannels> make(std::shared_ptr<LogSink> log = nullptr);

    KeyboardMouseChannels(const KeyboardMouseChannels&) = delete;
    KeyboardMouseChannels& operator=(const KeyboardMouseChannels&) = delete;

    /// `unavailable` without a channel; `waiting` also while the computer's writes are stalled.
    KeyboardMouseStatus status(InstallationID computer) const;
    bool isScreenLocked() const;
    bool takesCapsLockKey(InstallationID computer) const;
    /// The time of the newest sample accepted for the computer since its session last ended.
    std::optional<MonotonicInstant> lastForward(InstallationID computer) const;
    /// The log of what that computer causes: the one its session handed in, until the session
    /// ends; else the book's own.
    std::shared_ptr<LogSink> logOf(InstallationID computer) const;
    /// Installs the change callback (any thread may call it), replacing the previous one.
    void observe(std::function<void()> changed);

    /// Queues the samples and starts a write when none is in flight. False (the samples discarded)
    /// when the computer has no channel, is not `ready` or is stalled. An empty list is true.
    bool send(std::span<const KeyboardMouseSample> samples, InstallationID computer);
    /// The computer's stated state, the first time local input passes over it.
    std::optional<KeyboardMouseStatus> noticeInput(InstallationID over);

    /// Declares, refreshes (same connection: the clock offset only) or removes (no connection, or
    /// one whose control channel is not sealed) the computer's channel. `log`: the computer's own,
    /// kept until `ended` (none: the book's own).
    void update(InstallationID computer, std::shared_ptr<DisplayPeerConnection> connection, bool takesCapsLockKey,
                std::optional<ClockOffsetEstimate> clockOffset, std::shared_ptr<LogSink> log);
    void ended(InstallationID computer);
    void stated(KeyboardMouseStatus status, InstallationID by);
    void screenLocked(bool locked);

private:
    explicit KeyboardMouseChannels(std::shared_ptr<LogSink> log);

    struct Channel {
        std::shared_ptr<DisplayPeerConnection> connection;
        std::optional<TimeSpan> clockOffset;
        bool takesCapsLockKey = false;
        KeyboardMouseStatus status = KeyboardMouseStatus::waiting;
        bool isWriting = false;
        bool isStalled = false;
        std::vector<KeyboardMouseSample> pending;
    };
    struct Book {
        std::unordered_map<InstallationID, Channel> channels;
        bool isScreenLocked = false;
        std::unordered_set<InstallationID> noticed;
        std::unordered_map<InstallationID, MonotonicInstant> lastForward;
        std::unordered_map<InstallationID, std::shared_ptr<LogSink>> logs;
    };
    struct Write {
        InstallationID computer;
        std::shared_ptr<DisplayPeerConnection> connection;
        std::vector<KeyboardMouseSample> samples;
        std::optional<TimeSpan> clockOffset;
    };

    static std::optional<Write> nextWrite(InstallationID computer, Channel& channel);
    /// Whether the channel of that computer exists and still writes over that connection.
    static Channel* sameChannel(Book& book, const Write& write);
    void perform(Write write);
    void written(const Write& write);
    void notifyChanged();

    std::shared_ptr<LogSink> log_;
    LockedValue<Book> book_;
    LockedValue<std::function<void()>> changes_;
};

} // namespace ov
