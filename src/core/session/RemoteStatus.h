/*
 * Defines the vocabulary for what a remote viewer and a computer report about each other:
 * failures, computer status, secure screens, access state and hints, plus two tagged values for
 * the status on display and the requested screen. The tagged values wrap a variant whose
 * alternatives are small structs, some empty because the type alone says everything. One function
 * ranks competing facts into a single secure-screens answer. The hashes at the end start from the
 * index of the active alternative and add its data where it has some.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

namespace ov {

/// Why a remote viewer could not reach a computer or lost it. The tokens also name failures in
/// analytics events, so they never change.
enum class RemoteFailure {
    computerOffline,
    remoteAccessOff,
    deviceRemoved,
    cannotConnect,
    cannotConnectFromThisNetwork,
    computerNeedsUpdate,
    thisDeviceNeedsUpdate,
    computerLocked,
    noScreen,
    endedAtComputer,
    computerEndedSession,
    computerPictureFailed,
    pairingCodeExpired,
    pairingCodeUsed,
    pairingDifferentComputer,
};
template <>
struct EnumTokens<RemoteFailure> {
    // Fifteen tokens in enumerator order. A new failure needs its token at the same position;
    // inserting it in only one list would shift the pairing of those after it.
    static constexpr std::array<std::string_view, 15> tokens{"computerOffline",
                                                             "remoteAccessOff",
                                                             "deviceRemoved",
                                                             "cannotConnect",
                                                             "cannotConnectFromThisNetwork",
                                                             "computerNeedsUpdate",
                                                             "thisDeviceNeedsUpdate",
                                                             "computerLocked",
                                                             "noScreen",
                                                             "endedAtComputer",
                                                             "computerEndedSession",
                                                             "computerPictureFailed",
                                                             "pairingCodeExpired",
                                                             "pairingCodeUsed",
                                                             "pairingDifferentComputer"};
};
OV_DECLARE_STORED_ENUM(RemoteFailure);

enum class RemoteComputerStatus { onThisNetwork, connected };
template <>
struct EnumTokens<RemoteComputerStatus> {
    static constexpr std::array<std::string_view, 2> tokens{"onThisNetwork", "connected"};
};
OV_DECLARE_STORED_ENUM(RemoteComputerStatus);

/// Whether the computer can show its secure screens (login, lock) to a viewer.
enum class RemoteSecureScreens { needsApproval, needsSetup, heldByAnotherAccount, pendingChange, unavailable, available };
template <>
struct EnumTokens<RemoteSecureScreens> {
    static constexpr std::array<std::string_view, 6> tokens{"needsApproval", "needsSetup",  "heldByAnotherAccount",
                                                            "pendingChange", "unavailable", "available"};
};
OV_DECLARE_STORED_ENUM(RemoteSecureScreens);

/// The first fact that holds decides: a waiting approval outranks missing grants, which outrank
/// another account holding the screens, which outranks a pending change.
constexpr RemoteSecureScreens remoteSecureScreens(bool approvalWaiting, bool grantsMissing, bool heldByAnotherAccount,
                                                  bool changePending, bool featureHolds) noexcept {
    // The order of these tests is the ranking, so moving one changes the answer. With
    // grantsMissing and heldByAnotherAccount both true and no approval waiting, the result is
    // needsSetup.
    if (approvalWaiting) {
        return RemoteSecureScreens::needsApproval;
    }
    if (grantsMissing) {
        return RemoteSecureScreens::needsSetup;
    }
    if (heldByAnotherAccount) {
        return RemoteSecureScreens::heldByAnotherAccount;
    }
    if (changePending) {
        return RemoteSecureScreens::pendingChange;
    }
    // featureHolds matters only once the four obstacles are ruled out; a true value never
    // overrides any of them.
    return featureHolds ? RemoteSecureScreens::available : RemoteSecureScreens::unavailable;
}

/// The state of remote access on the computer.
enum class RemoteAccessState { off, on, serviceUnreachable, needsScreenRecording };
template <>
struct EnumTokens<RemoteAccessState> {
    // Listed in enumerator order, with "off" first, so a value-initialised state means off.
    static constexpr std::array<std::string_view, 4> tokens{"off", "on", "serviceUnreachable", "needsScreenRecording"};
};
OV_DECLARE_STORED_ENUM(RemoteAccessState);

/// Advice shown beside the remote-access state.
enum class RemoteAccessHint { needsAccessibility, maySleep };
template <>
struct EnumTokens<RemoteAccessHint> {
    static constexpr std::array<std::string_view, 2> tokens{"needsAccessibility", "maySleep"};
};
OV_DECLARE_STORED_ENUM(RemoteAccessHint);

/// The status a remote viewer shows for one computer.
struct RemoteStatus {
    // The first alternative of the variant, so a default-constructed RemoteStatus is a computer on
    // this network that is not connected.
    struct Computer {
        RemoteComputerStatus status = RemoteComputerStatus::onThisNetwork;
        friend constexpr bool operator==(const Computer&, const Computer&) = default;
    };
    // Carries no data, so two Connecting values always compare equal, as do two of the other empty
    // alternatives.
    struct Connecting {
        friend constexpr bool operator==(const Connecting&, const Connecting&) = default;
    };
    struct Failed {
        // The default is a real failure rather than a neutral value; set it explicitly when
        // building a Failed.
        RemoteFailure failure = RemoteFailure::computerOffline;
        friend constexpr bool operator==(const Failed&, const Failed&) = default;
    };
    struct SoundPaused {
        friend constexpr bool operator==(const SoundPaused&, const SoundPaused&) = default;
    };
    struct LocalNetworkDenied {
        friend constexpr bool operator==(const LocalNetworkDenied&, const LocalNetworkDenied&) = default;
    };

    // The hash below uses the position of an alternative, so reordering them changes hash values,
    // though not equality.
    std::variant<Computer, Connecting, Failed, SoundPaused, LocalNetworkDenied> value;

    friend constexpr bool operator==(const RemoteStatus&, const RemoteStatus&) = default;
};

/// What a viewer asks to see.
struct RemoteScreenChoice {
    struct Screen {
        // The default of 0 is an ordinary id, not a marker for "no screen".
        std::uint32_t id = 0;
        friend constexpr bool operator==(const Screen&, const Screen&) = default;
    };
    // Previous and Next carry no id: they are relative, and name a screen only together with a
    // list and the one shown in it.
    struct Previous {
        friend constexpr bool operator==(const Previous&, const Previous&) = default;
    };
    struct Next {
        friend constexpr bool operator==(const Next&, const Next&) = default;
    };
    // A request to switch following on or off; it names no screen itself.
    struct FollowsPointer {
        bool follows = false;
        friend constexpr bool operator==(const FollowsPointer&, const FollowsPointer&) = default;
    };

    // Default construction gives a Screen with id 0, so set the alternative before using a choice.
    std::variant<Screen, Previous, Next, FollowsPointer> value;

    friend constexpr bool operator==(const RemoteScreenChoice&, const RemoteScreenChoice&) = default;
};

} // namespace ov

// This and the next four take their hash from ov::TokenHash, so that these enums can serve as keys
// and as parts of the hashes below.
template <>
struct std::hash<ov::RemoteFailure> : ov::TokenHash<ov::RemoteFailure> {};
template <>
struct std::hash<ov::RemoteComputerStatus> : ov::TokenHash<ov::RemoteComputerStatus> {};
template <>
struct std::hash<ov::RemoteSecureScreens> : ov::TokenHash<ov::RemoteSecureScreens> {};
template <>
struct std::hash<ov::RemoteAccessState> : ov::TokenHash<ov::RemoteAccessState> {};
template <>
struct std::hash<ov::RemoteAccessHint> : ov::TokenHash<ov::RemoteAccessHint> {};
template <>
struct std::hash<ov::RemoteStatus> {
    std::size_t operator()(const ov::RemoteStatus& s) const noexcept {
        // The index keeps the alternatives without data apart: Connecting starts from 1,
        // SoundPaused from 3 and LocalNetworkDenied from 4.
        std::size_t seed = s.value.index();
        // Only Computer and Failed hold data. If another alternative gains a field, add a branch
        // here; without it, values differing only in that field would all share one hash.
        if (const auto* computer = std::get_if<ov::RemoteStatus::Computer>(&s.value)) {
            ov::hashCombine(seed, std::hash<ov::RemoteComputerStatus>{}(computer->status));
        } else if (const auto* failed = std::get_if<ov::RemoteStatus::Failed>(&s.value)) {
            ov::hashCombine(seed, std::hash<ov::RemoteFailure>{}(failed->failure));
        }
        return seed;
    }
};
template <>
struct std::hash<ov::RemoteScreenChoice> {
    std::size_t operator()(const ov::RemoteScreenChoice& c) const noexcept {
        // Previous and Next end with just their index, 1 and 2, while Screen and FollowsPointer
        // mix in their field as well.
        std::size_t seed = c.value.index();
        if (const auto* screen = std::get_if<ov::RemoteScreenChoice::Screen>(&c.value)) {
            // Without the id, all requests for a particular screen would collide on the index 0.
            ov::hashCombine(seed, std::hash<std::uint32_t>{}(screen->id));
        } else if (const auto* follows = std::get_if<ov::RemoteScreenChoice::FollowsPointer>(&c.value)) {
            ov::hashCombine(seed, std::hash<bool>{}(follows->follows));
        }
        return seed;
    }
};
