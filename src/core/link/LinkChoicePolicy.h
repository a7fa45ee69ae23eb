#pragma once

#include "core/common/EnumTokens.h"
#include "core/link/LinkCandidates.h"

#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

/// Why no link can be used.
struct LinkUnavailability {
    struct PeerNotSeen {
        bool operator==(const PeerNotSeen&) const = default;
    };
    struct NoIdentifiedInterface {
        bool operator==(const NoIdentifiedInterface&) const = default;
    };
    struct NetworkModeNotAllowed {
        bool operator==(const NetworkModeNotAllowed&) const = default;
    };
    struct ThunderboltNotUsable {
        CableState state;
        bool operator==(const ThunderboltNotUsable&) const = default;
    };
    std::variant<PeerNotSeen, NoIdentifiedInterface, NetworkModeNotAllowed, ThunderboltNotUsable> value;
    bool operator==(const LinkUnavailability&) const = default;
};

/// The outcome of choosing a link to dial.
struct LinkChoice {
    struct Dial {
        LinkInterface interface;
        bool operator==(const Dial&) const = default;
    };
    struct Wait {
        MonotonicInstant until;
        bool operator==(const Wait&) const = default;
    };
    struct Unavailable {
        LinkUnavailability reason;
        bool operator==(const Unavailable&) const = default;
    };
    std::variant<Dial, Wait, Unavailable> value;
    bool operator==(const LinkChoice&) const = default;
};

/// The outcome of reviewing a running session's link.
struct LinkReview {
    struct Move {
        LinkInterface to;
        bool operator==(const Move&) const = default;
    };
    struct Measure {
        LinkInterface interface;
        bool operator==(const Measure&) const = default;
    };
    struct Leave {
        LinkUnavailability because;
        bool operator==(const Leave&) const = default;
    };
    struct Stay {
        bool operator==(const Stay&) const = default;
    };
    std::variant<Move, Measure, Leave, Stay> value;
    bool operator==(const LinkReview&) const = default;
};

/// The link a session is offered, and whether it moves there now.
struct PathOffer {
    LinkKind link = LinkKind::unknown;
    bool movesThere = false;

    /// None for `leave` and `stay`.
    static std::optional<PathOffer> of(const LinkReview& review);
    bool operator==(const PathOffer&) const = default;
};

struct LinkMigrationTiming {
    static constexpr TimeSpan retryInterval = TimeSpan::seconds(std::int64_t{10});
};

/// Dialling over IPv6 link-local first, with a fallback to IPv4 on wifi and ethernet.
struct AddressFamilyPolicy {
    static constexpr TimeSpan ipv4FallbackDelay = TimeSpan::milliseconds(std::int64_t{500});
    static constexpr TimeSpan answerWindow = TimeSpan::milliseconds(std::int64_t{200});
    static constexpr bool allowsIPv4(LinkKind kind) noexcept { return kind == LinkKind::wifi || kind == LinkKind::ethernet; }
};

enum class IPv4FallbackReason { linkLocalSilent, linkLocalFailed, noLinkLocalAddress };
template <>
struct EnumTokens<IPv4FallbackReason> {
    static constexpr std::array<std::string_view, 3> tokens{"linkLocalSilent", "linkLocalFailed", "noLinkLocalAddress"};
};

/// Which sighted interfaces are worth dialling and in which order, which one to dial, and whether
/// a running session should move. Pure: every fact and instant is an argument.
struct LinkChoicePolicy {
    /// At most one interface per kind, in ranked order.
    static std::vector<LinkInterface> candidates(const LinkChoiceFacts& facts, const LinkPreferences& preferences);
    static bool reachesOverCable(const LinkChoiceFacts& facts, const LinkPreferences& preferences);
    static bool reachesOverNetwork(const LinkChoiceFacts& facts, const LinkPreferences& preferences);
    /// The network class is preferred although a live cable between computers would be a candidate.
    static bool keepsLiveCableOut(const LinkChoiceFacts& facts, const LinkPreferences& preferences);
    static std::vector<LinkKind> ranked(const std::set<LinkKind>& kinds, const PathMeasurements& measurements,
                                        const LinkPreferences& preferences);

    static LinkChoice choose(const LinkChoiceFacts& facts, const LinkPreferences& preferences,
                             std::optional<LinkKind> expecting, MonotonicInstant now);
    static LinkReview review(LinkKind current, std::optional<QualityLevel> recommending,
                             std::optional<QualityLevel> running, const LinkChoiceFacts& facts,
                             const LinkPreferences& preferences, WallClockDate date);
    /// The weaker of the two kinds; equal ranks give `local`.
    static LinkKind agreedKind(LinkKind local, LinkKind peer) noexcept { return rank(peer) < rank(local) ? peer : local; }
};

} // namespace ov
