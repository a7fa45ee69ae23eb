#pragma once

#include "core/concurrency/LockedValue.h"
#include "discovery/DNSServiceReply.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ov {

/// The replies of one service discovery operation on their way from the daemon's thread to the
/// operation's owner, and the gate that announces them. The first reply to arrive while the gate is
/// open holds it and is announced; the owner takes everything waiting and releases the gate, which
/// announces again at once when more arrived meanwhile. So however long the owner takes, one
/// announcement is outstanding at a time and none is lost.
///
/// Replies from the network can outrun a busy owner: past `waitingLimit` waiting replies the
/// operation fails with `overflowCode` instead of growing without bound.
class ReplyReadiness {
public:
    using Announce = std::function<void(std::uint64_t number)>;

    static constexpr std::size_t waitingLimit = 4096;
    /// The daemon's own "no memory" code.
    static constexpr std::int32_t overflowCode = -65539;

    /// `announce` runs on the thread that delivered the reply, without any lock of this class held;
    /// it must return promptly (hand the number to the owner's executor).
    ReplyReadiness(std::uint64_t number, Announce announce);
    ReplyReadiness(const ReplyReadiness&) = delete;
    ReplyReadiness& operator=(const ReplyReadiness&) = delete;

    std::uint64_t number() const noexcept { return number_; }

    /// From the daemon's side, any thread. Ignored once closed or failed.
    void deliver(DNSServiceReply reply);
    /// The daemon's side of the operation is gone (its connection ended): processing answers
    /// `outcome` after the replies that came before, and later replies are ignored.
    void fail(DNSServiceOutcome outcome);

    /// What the owner takes when it processes an announcement.
    struct Batch {
        std::vector<DNSServiceReply> replies;
        std::optional<DNSServiceOutcome> failure;
    };
    Batch take();
    /// Opens the gate again after processing; announces at once when more is waiting.
    void release();
    /// The operation is gone: what waits is dropped and nothing is announced any more.
    void close();

private:
    struct State {
        std::deque<DNSServiceReply> waiting;
        std::optional<DNSServiceOutcome> failure;
        bool failureTaken = false;
        bool isHeld = false;
        bool isClosed = false;
    };
    void announceIf(bool due);

    const std::uint64_t number_;
    const Announce announce_;
    LockedValue<State> state_{State{}};
};

} // namespace ov
