/*
 * Models the cable as a variant in which each case carries just the data that belongs to it, so a
 * speed cannot exist without a link or a cause without a plugged cable. States are built through
 * the named factories and read back through as(), which doubles as the test for a case. Equality
 * and hashing both look at the case and its data, so they must be changed together.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/time/BitRate.h"

#include <optional>
#include <string>
#include <variant>

namespace ov {

/// Why a linked Thunderbolt cable's bridge is not ready.
enum class LinkNotReadyReason { serviceMissing, serviceDisabled, configuring };
/// Why a plugged cable brought up no Thunderbolt link.
enum class PluggedCableCause { cableOrPort, portWithoutThunderbolt, macWithoutThunderbolt };

// The texts stand in the order of the enumerators. Nothing in the array ties a text to its case,
// so a new or moved enumerator needs the same change here.
template <>
struct EnumTokens<LinkNotReadyReason> {
    static constexpr std::array<std::string_view, 3> tokens{"serviceMissing", "serviceDisabled", "configuring"};
};
template <>
struct EnumTokens<PluggedCableCause> {
    static constexpr std::array<std::string_view, 3> tokens{"cableOrPort", "portWithoutThunderbolt",
                                                            "macWithoutThunderbolt"};
};

OV_DECLARE_STORED_ENUM(LinkNotReadyReason);
OV_DECLARE_STORED_ENUM(PluggedCableCause);

/// A live Thunderbolt bridge.
struct ThunderboltLink {
    // May be empty while the cable is linked, so a missing speed does not prove that there is no
    // link; test the case with as() instead.
    std::optional<BitRate> negotiatedSpeed;
    std::optional<std::string> peerModelIdentifier;

    friend bool operator==(const ThunderboltLink&, const ThunderboltLink&) = default;
};

/// The state of this machine's Thunderbolt cable, one of seven cases in declaration order.
class CableState {
public:
    // A case without data: two values of it are always equal, and the variant's index alone tells
    // it from the others.
    struct NoThunderboltHardware {
        friend bool operator==(const NoThunderboltHardware&, const NoThunderboltHardware&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Linked {
        ThunderboltLink link;
        friend bool operator==(const Linked&, const Linked&) = default;
    };
    struct LinkedNotReady {
        // The reason affects timing: CableObservation waits while it is configuring, but treats
        // the two service reasons as settled at once.
        LinkNotReadyReason reason;
        friend bool operator==(const LinkedNotReady&, const LinkedNotReady&) = default;
    };
    struct AwaitingAccessoryApproval {
        friend bool operator==(const AwaitingAccessoryApproval&, const AwaitingAccessoryApproval&) = default;
    };
    struct PluggedNotThunderbolt {
        // Takes part in equality and in the hash, though CableObservation::updated() ignores a
        // change of cause when it carries the start time over.
        PluggedCableCause cause;
        friend bool operator==(const PluggedNotThunderbolt&, const PluggedNotThunderbolt&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    using Case = std::variant<NoThunderboltHardware, None, Linked, LinkedNotReady, AwaitingAccessoryApproval,
                              PluggedNotThunderbolt, Unknown>;

    CableState() = default; // not inspected yet
    // Left implicit on purpose of use: the factories below return a Case and rely on this
    // conversion.
    CableState(Case value) : value_(std::move(value)) {}

    static CableState noThunderboltHardware() { return Case(NoThunderboltHardware{}); }
    static CableState none() { return Case(None{}); }
    static CableState linked(ThunderboltLink link) { return Case(Linked{std::move(link)}); }
    static CableState linkedNotReady(LinkNotReadyReason reason) { return Case(LinkedNotReady{reason}); }
    static CableState awaitingAccessoryApproval() { return Case(AwaitingAccessoryApproval{}); }
    static CableState pluggedNotThunderbolt(PluggedCableCause cause) { return Case(PluggedNotThunderbolt{cause}); }
    static CableState unknown() { return Case(Unknown{}); }

    const Case& value() const noexcept { return value_; }
    // Null when another case is held. The pointer refers into this object, so it must not outlive
    // the state or be used after the state is assigned anew.
    template <class Alternative>
    const Alternative* as() const noexcept {
        return std::get_if<Alternative>(&value_);
    }

    /// The link the cable carries: Thunderbolt when linked; a USB network when a cable is plugged
    /// but Thunderbolt did not come up; none otherwise.
    std::optional<LinkKind> cableLink() const noexcept {
        if (as<Linked>()) {
            return LinkKind::thunderbolt;
        }
        // Holds for every cause. LinkedNotReady and AwaitingAccessoryApproval fall through to
        // none, although they too can mean that a cable is present.
        if (as<PluggedNotThunderbolt>()) {
            return LinkKind::usbNetwork;
        }
        return std::nullopt;
    }

    // Compares the case first and then its data, so two linked states with different speeds are
    // unequal; use isLinked() where just the case matters.
    friend bool operator==(const CableState&, const CableState&) = default;

private:
    // The initializer is needed: a variant left to itself starts with its first alternative, which
    // would make a fresh state claim NoThunderboltHardware.
    Case value_{Unknown{}};
};

} // namespace ov

template <>
struct std::hash<ov::ThunderboltLink> {
    std::size_t operator()(const ov::ThunderboltLink& link) const noexcept {
        std::size_t seed = 0;
        // An empty field contributes 0 but is still mixed in, which keeps the two fields in fixed
        // positions. A present value that hashes to 0 merely collides, and equality tells the two
        // apart.
        ov::hashCombine(seed, link.negotiatedSpeed ? std::hash<ov::BitRate>{}(*link.negotiatedSpeed) : 0);
        ov::hashCombine(seed, link.peerModelIdentifier ? std::hash<std::string>{}(*link.peerModelIdentifier) : 0);
        return seed;
    }
};

template <>
struct std::hash<ov::CableState> {
    std::size_t operator()(const ov::CableState& state) const noexcept {
        // Starting from the index separates cases without data, and also cases whose data might
        // hash alike. None has index 1 and Linked index 2, so reordering the variant changes the
        // hashes.
        std::size_t seed = std::hash<std::size_t>{}(state.value().index());
        if (const auto* linked = state.as<ov::CableState::Linked>()) {
            ov::hashCombine(seed, std::hash<ov::ThunderboltLink>{}(linked->link));
        } else if (const auto* notReady = state.as<ov::CableState::LinkedNotReady>()) {
            ov::hashCombine(seed, ov::TokenHash<ov::LinkNotReadyReason>{}(notReady->reason));
        } else if (const auto* plugged = state.as<ov::CableState::PluggedNotThunderbolt>()) {
            // The four cases that reach none of these branches carry no data, so the index is
            // their whole hash. A case that gains a field needs a branch here to have it counted.
            ov::hashCombine(seed, ov::TokenHash<ov::PluggedCableCause>{}(plugged->cause));
        }
        return seed;
    }
};
