#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/peer/ConnectionSource.h"
#include "core/session/UnprovenConnectionBackoff.h"
#include "ports/channel/ByteChannel.h"
#include "transport/admission/PreambleVetting.h"
#include "wire/text/WireError.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// Reads a connection preamble: the 28-byte fixed part, then exactly the rest it declares (at most
/// 256 bytes in all, so a newcomer never buffers more than that).
struct PreambleExchange {
    struct Preamble {
        wire::ConnectionPreamble preamble; ///< without its security part
        std::vector<std::uint8_t> bytes;   ///< all the preamble's bytes
    };
    struct Ended {
        std::optional<ChannelFailure> failure;
        bool hadBytes = false;
    };
    struct Violated {
        wire::WireError error;
    };
    using Outcome = std::variant<Preamble, Ended, Violated>;

    /// `completion` runs on the channel's queue; `validStart`, when given, runs there first once
    /// the preamble's fixed part was read and is valid.
    static void readPreamble(ByteChannel& channel, std::move_only_function<void(Outcome)> completion,
                             std::move_only_function<void()> validStart = nullptr);
};

/// An accepted connection that has not yet proved it speaks this protocol. Within its deadline it
/// must deliver a valid preamble and, for a join or files offer, the proof the challenge asks for.
/// It settles exactly once: proven, or unproven with the ending that feeds the source's back-off.
/// Writes no log of its own and holds nothing of the listener.
class Newcomer : public std::enable_shared_from_this<Newcomer> {
public:
    struct Proven {
        wire::ConnectionPreamble preamble;
        std::vector<std::uint8_t> bytes;
        std::optional<JoinChallenge> join;
        std::optional<FilesChallenge> files;
    };
    using Outcome = std::variant<Proven, UnprovenEnding>;
    using Vet = std::function<PreambleVetting(std::span<const std::uint8_t>)>;
    using Completion = std::move_only_function<void(const std::shared_ptr<Newcomer>&, Outcome)>;

    struct Settlement {
        Task<void> watchdog;
        Completion completion;
    };

    static std::shared_ptr<Newcomer> make(std::shared_ptr<ByteChannel> channel, std::optional<ConnectionSource> peerHost);

    const std::shared_ptr<ByteChannel>& channel() const noexcept { return channel_; }
    const std::optional<ConnectionSource>& peerHost() const noexcept { return peerHost_; }

    /// Arms the deadline on `executor` and starts the channel.
    void start(ClockService& clock, const asio::any_io_executor& executor, MonotonicInstant deadline, Vet vet,
               Completion completion);
    /// The first call settles the newcomer silently and hands back its watchdog and completion (the
    /// caller cancels them and the channel, and never calls the completion); later calls give none.
    std::optional<Settlement> claimSettlement();
    /// Why it was declined, once it settled as declined (a fixed text); empty otherwise.
    std::string_view declineReason() const;
    /// Whether it has sent the valid fixed part of a preamble (it may still owe the rest, or a
    /// proof): it holds its place as one that has sent nothing does, and of its branch's
    /// connections it gives way after those.
    bool hasStartedValidly() const noexcept { return startedValidly_.load(std::memory_order_relaxed); }

    struct Private;
    Newcomer(Private, std::shared_ptr<ByteChannel> channel, std::optional<ConnectionSource> peerHost);

private:
    struct State {
        Vet vet;
        Completion completion;
        Task<void> watchdog;
        bool isSettled = false;
        std::string_view declineReason;
    };

    void connectionChanged(const ChannelState& state);
    void vetPreamble(PreambleExchange::Preamble read);
    void settle(Outcome outcome);
    void decline(std::string_view reason);

    std::shared_ptr<ByteChannel> channel_;
    std::optional<ConnectionSource> peerHost_;
    LockedValue<State> state_;
    std::atomic<bool> startedValidly_{false};
};

} // namespace ov
