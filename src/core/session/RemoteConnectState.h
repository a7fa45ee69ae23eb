#pragma once

#include "core/common/EnumTokens.h"
#include "core/session/RemoteStatus.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

/// How far one attempt to reach a computer got; stages are ordered by their declaration.
enum class RemoteConnectStage { configuration, reach, secure, path, session, picture };
template <>
struct EnumTokens<RemoteConnectStage> {
    static constexpr std::array<std::string_view, 6> tokens{"configuration", "reach",   "secure",
                                                            "path",          "session", "picture"};
};
OV_DECLARE_STORED_ENUM(RemoteConnectStage);

/// Drives one remote viewer's attempt to reach a computer and keep the link: reading the connection
/// key (optionally behind an owner check), dialling, following the stages to the first picture,
/// retrying a lost link with growing delays inside a bounded window (faster just after a hand-over),
/// suspending with the viewer, and giving up with a `RemoteFailure`. Pure: each input comes with the
/// current instant and yields at most one effect, whose outcome the caller feeds back later. A first
/// attempt that fails is never retried; only a link that was up is.
struct RemoteConnectState {
    struct Phase {
        struct Idle {
            friend constexpr bool operator==(const Idle&, const Idle&) = default;
        };
        struct CheckingOwner {
            friend constexpr bool operator==(const CheckingOwner&, const CheckingOwner&) = default;
        };
        struct Connecting {
            RemoteConnectStage stage = RemoteConnectStage::configuration;
            friend constexpr bool operator==(const Connecting&, const Connecting&) = default;
        };
        struct Connected {
            friend constexpr bool operator==(const Connected&, const Connected&) = default;
        };
        struct WaitingToReconnect {
            MonotonicInstant due;
            friend constexpr bool operator==(const WaitingToReconnect&, const WaitingToReconnect&) = default;
        };
        struct Suspended {
            friend constexpr bool operator==(const Suspended&, const Suspended&) = default;
        };
        struct Failed {
            RemoteFailure failure = RemoteFailure::computerOffline;
            friend constexpr bool operator==(const Failed&, const Failed&) = default;
        };

        std::variant<Idle, CheckingOwner, Connecting, Connected, WaitingToReconnect, Suspended, Failed> value;

        /// False only for idle and failed.
        constexpr bool isActive() const noexcept {
            return !std::holds_alternative<Idle>(value) && !std::holds_alternative<Failed>(value);
        }
        friend constexpr bool operator==(const Phase&, const Phase&) = default;
    };

    struct Input {
        struct Connect {
            bool checksOwner = false;
            friend constexpr bool operator==(const Connect&, const Connect&) = default;
        };
        struct KeyRead {
            friend constexpr bool operator==(const KeyRead&, const KeyRead&) = default;
        };
        struct CheckCancelled {
            friend constexpr bool operator==(const CheckCancelled&, const CheckCancelled&) = default;
        };
        struct Reached {
            RemoteConnectStage stage = RemoteConnectStage::configuration;
            friend constexpr bool operator==(const Reached&, const Reached&) = default;
        };
        struct PictureShown {
            friend constexpr bool operator==(const PictureShown&, const PictureShown&) = default;
        };
        struct Ended {
            std::optional<RemoteFailure> failure;
            bool isFinal = false;
            friend constexpr bool operator==(const Ended&, const Ended&) = default;
        };
        struct ReconnectDue {
            friend constexpr bool operator==(const ReconnectDue&, const ReconnectDue&) = default;
        };
        struct HandOverShown {
            friend constexpr bool operator==(const HandOverShown&, const HandOverShown&) = default;
        };
        struct Suspend {
            friend constexpr bool operator==(const Suspend&, const Suspend&) = default;
        };
        struct Resume {
            friend constexpr bool operator==(const Resume&, const Resume&) = default;
        };
        struct Cancel {
            friend constexpr bool operator==(const Cancel&, const Cancel&) = default;
        };

        std::variant<Connect, KeyRead, CheckCancelled, Reached, PictureShown, Ended, ReconnectDue, HandOverShown,
                     Suspend, Resume, Cancel>
            value;

        friend constexpr bool operator==(const Input&, const Input&) = default;
    };

    struct Effect {
        struct ReadKey {
            friend constexpr bool operator==(const ReadKey&, const ReadKey&) = default;
        };
        struct Dial {
            friend constexpr bool operator==(const Dial&, const Dial&) = default;
        };
        struct Reconnect {
            MonotonicInstant at;
            friend constexpr bool operator==(const Reconnect&, const Reconnect&) = default;
        };
        struct HangUp {
            friend constexpr bool operator==(const HangUp&, const HangUp&) = default;
        };

        std::variant<ReadKey, Dial, Reconnect, HangUp> value;

        friend constexpr bool operator==(const Effect&, const Effect&) = default;
    };

    /// How far back a hand-over's start is dated from when it was shown, and how long after that
    /// start reconnecting keeps the hand-over's own delays.
    static constexpr TimeSpan handOverBackdating = TimeSpan::seconds(2L);
    static constexpr TimeSpan handOverWindow = TimeSpan::seconds(180L);

    Phase phase;
    bool isReadingKey = false;
    /// When the link that was up was lost (or the viewer resumed): the start of the reconnect window.
    std::optional<MonotonicInstant> lostAt;
    int retries = 0;
    std::optional<MonotonicInstant> handOverSince;

    bool isActive() const noexcept { return phase.isActive(); }

    std::optional<Effect> reduce(const Input& input, MonotonicInstant now);

    friend bool operator==(const RemoteConnectState&, const RemoteConnectState&) = default;

private:
    void resetLossRecord() noexcept;
    std::optional<Effect> ended(const Input::Ended& ended, MonotonicInstant now);
    std::optional<Effect> fail(RemoteFailure failure);
    std::optional<Effect> retry(RemoteFailure failure, MonotonicInstant windowReference, MonotonicInstant now);
    std::optional<Effect> retryAfterHandOver(MonotonicInstant handOverStart, MonotonicInstant now);
};

} // namespace ov

template <>
struct std::hash<ov::RemoteConnectStage> : ov::TokenHash<ov::RemoteConnectStage> {};
template <>
struct std::hash<ov::RemoteConnectState::Phase> {
    std::size_t operator()(const ov::RemoteConnectState::Phase& p) const noexcept;
};
template <>
struct std::hash<ov::RemoteConnectState::Input> {
    std::size_t operator()(const ov::RemoteConnectState::Input& i) const noexcept;
};
template <>
struct std::hash<ov::RemoteConnectState::Effect> {
    std::size_t operator()(const ov::RemoteConnectState::Effect& e) const noexcept;
};
template <>
struct std::hash<ov::RemoteConnectState> {
    std::size_t operator()(const ov::RemoteConnectState& s) const noexcept;
};
