/*
 * Settles whether two machines can work together and whether their links are sealed, using
 * constant functions that hold no state. A required encryption first narrows the local version
 * range, and the narrowed range then feeds the compatibility check, so a peer too old to seal
 * shows up as one that must update. A computer picks its mode before dialling and may get another
 * one for a redial from the failure it met; a display answers each offer with an admission. Input
 * connections follow a rule of their own, which can seal control while data stays plain.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkKind.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/session/ConnectionFailure.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

enum class ConnectionSecurityMode { plain, sealed };
template <>
struct EnumTokens<ConnectionSecurityMode> {
    static constexpr std::array<std::string_view, 2> tokens{"plain", "sealed"};
};
OV_DECLARE_STORED_ENUM(ConnectionSecurityMode);

/// Which side must install a newer version for the two to work together.
enum class UpdateRequirement { peer, thisMachine };
template <>
struct EnumTokens<UpdateRequirement> {
    // The token of thisMachine is spelled thisMac; stored values depend on that spelling, not on
    // the enumerator's name.
    static constexpr std::array<std::string_view, 2> tokens{"peer", "thisMac"};
};
OV_DECLARE_STORED_ENUM(UpdateRequirement);

/// Whether two protocol ranges meet, and if not, who must update.
struct CompatibilityVerdict {
    std::optional<UpdateRequirement> incompatibility; ///< none: compatible

    static constexpr CompatibilityVerdict compatible() noexcept { return {}; }
    static constexpr CompatibilityVerdict incompatible(UpdateRequirement who) noexcept { return {who}; }
    constexpr bool isCompatible() const noexcept { return !incompatibility; }

    static constexpr CompatibilityVerdict judge(const ProtocolVersionRange& local, const ProtocolVersionRange& peer) noexcept {
        // Each side's newest version must reach the other's oldest understood one. With local 2 to
        // 3 and a peer at 1, 1 < 2 and the peer must update; equal bounds are compatible.
        if (peer.current() < local.oldestUnderstood()) {
            return incompatible(UpdateRequirement::peer);
        }
        // The mirrored case: a local current of 1 against a peer that understands nothing below 2
        // puts the update on this machine.
        if (local.current() < peer.oldestUnderstood()) {
            return incompatible(UpdateRequirement::thisMachine);
        }
        return compatible();
    }
    static constexpr CompatibilityVerdict judge(const ProtocolVersionRange& local, const ProtocolVersionRange& peer,
                                                bool needsTouch, bool peerOffersTouch) noexcept {
        // Versions are judged first, so a verdict that this machine must update is not hidden by
        // the touch check, which can only blame the peer.
        const auto versions = judge(local, peer);
        if (!versions.isCompatible()) {
            return versions;
        }
        return needsTouch && !peerOffersTouch ? incompatible(UpdateRequirement::peer) : compatible();
    }
    /// The dialler knows only the advertised version: it can only tell that the peer is too old.
    static constexpr std::optional<CompatibilityVerdict> beforeDialing(const ProtocolVersionRange& local,
                                                                       std::optional<ProtocolVersion> advertised) noexcept {
        if (advertised && *advertised < local.oldestUnderstood()) {
            return incompatible(UpdateRequirement::peer);
        }
        // No verdict is not the same as compatible: the version may be unadvertised, or the peer
        // may turn out to be too new for this machine.
        return std::nullopt;
    }

    friend constexpr bool operator==(const CompatibilityVerdict&, const CompatibilityVerdict&) = default;
};

/// What a computer's preamble asks for.
enum class SealingOffer { plain, everyConnection, controlConnection };

/// What a display does with a newcomer's security offer.
enum class DisplayAdmission { admitPlain, admitSealed, answerEncryptionRequired, refuseIncompatible };

/// Which versions meet and whether links are sealed. Sealing needs protocol version 2.
struct ConnectionSecurityPolicy {
    ConnectionSecurityPolicy() = delete;

    static constexpr ProtocolVersion sealingVersion{2};

    /// With encryption required, nothing below the sealing version is understood.
    static constexpr ProtocolVersionRange effectiveRange(const ProtocolVersionRange& range, bool requiresEncryption) noexcept {
        // A range that already starts at the sealing version or later is kept as it is, so its
        // oldest version is never lowered.
        if (!requiresEncryption || range.oldestUnderstood() >= sealingVersion) {
            return range;
        }
        // Raises the current version to at least 2, which keeps it from falling below the new
        // oldest version in the range made next. Current 3 with oldest 1 becomes 3 with oldest 2;
        // current 1 with oldest 1 becomes 2 with oldest 2.
        const ProtocolVersion current = range.current() > sealingVersion ? range.current() : sealingVersion;
        return *ProtocolVersionRange::make(current, sealingVersion);
    }
    static constexpr ProtocolVersionRange computerEffectiveRange(const ProtocolVersionRange& range, bool encryptsConnections,
                                                                 bool displayRequiresEncryption) noexcept {
        // Either side's wish is enough to require encryption. computerMode uses the same
        // condition, so a sealed mode goes together with a range that starts no lower than version
        // 2.
        return effectiveRange(range, encryptsConnections || displayRequiresEncryption);
    }
    static constexpr ConnectionSecurityMode computerMode(bool encryptsConnections, bool displayRequiresEncryption) noexcept {
        return encryptsConnections || displayRequiresEncryption ? ConnectionSecurityMode::sealed : ConnectionSecurityMode::plain;
    }
    static constexpr std::optional<CompatibilityVerdict> beforeDialing(const ProtocolVersionRange& local,
                                                                       std::optional<ProtocolVersion> advertised,
                                                                       bool encryptsConnections,
                                                                       bool displayRequiresEncryption) noexcept {
        return CompatibilityVerdict::beforeDialing(
            computerEffectiveRange(local, encryptsConnections, displayRequiresEncryption), advertised);
    }
    static constexpr std::optional<ConnectionSecurityMode> redialMode(const ConnectionFailure& after) noexcept {
        // Only a demand for encryption changes the mode. Other failures, encryptionFailed and
        // peerCannotEncrypt among them, give no mode here.
        if (after.kind() == ConnectionFailure::Kind::encryptionRequired) {
            return ConnectionSecurityMode::sealed;
        }
        return std::nullopt;
    }
    static constexpr DisplayAdmission displayAdmission(SealingOffer offer, const ProtocolVersionRange& peerProtocols,
                                                       bool requiresEncryption) noexcept {
        switch (offer) {
        // An offer to seal every connection satisfies both settings, so neither the requirement
        // nor the peer's versions are looked at.
        case SealingOffer::everyConnection:
            return DisplayAdmission::admitSealed;
        case SealingOffer::controlConnection:
            // Sealing the control connection alone falls short of a display that requires
            // encryption; without that requirement the newcomer is admitted sealed.
            return requiresEncryption ? DisplayAdmission::answerEncryptionRequired : DisplayAdmission::admitSealed;
        case SealingOffer::plain:
            break;
        }
        if (!requiresEncryption) {
            return DisplayAdmission::admitPlain;
        }
        // A plain offer from a peer at version 1 is refused as incompatible, since it predates
        // sealing; one at version 2 or later is told that encryption is required.
        return peerProtocols.current() < sealingVersion ? DisplayAdmission::refuseIncompatible
                                                        : DisplayAdmission::answerEncryptionRequired;
    }
};

/// The security modes of a display's input connections.
struct DisplayInputSealing {
    DisplayInputSealing() = delete;

    struct Modes {
        ConnectionSecurityMode data;
        ConnectionSecurityMode control;
        friend constexpr bool operator==(const Modes&, const Modes&) = default;
    };

    /// Keyboard and mouse, or a touch display's control, always travel sealed.
    static constexpr Modes modes(DeviceKind display, bool offersKeyboardMouse, ConnectionSecurityMode settingsMode) noexcept {
        // Control follows the settings only for a computer display that offers no keyboard and
        // mouse. With plain settings, a display of another device kind gets plain data and sealed
        // control.
        const bool sealControl = display != DeviceKind::computer || offersKeyboardMouse;
        return {settingsMode, sealControl ? ConnectionSecurityMode::sealed : settingsMode};
    }
};

} // namespace ov

template <>
struct std::hash<ov::ConnectionSecurityMode> : ov::TokenHash<ov::ConnectionSecurityMode> {};
template <>
struct std::hash<ov::UpdateRequirement> : ov::TokenHash<ov::UpdateRequirement> {};
template <>
struct std::hash<ov::CompatibilityVerdict> {
    std::size_t operator()(const ov::CompatibilityVerdict& v) const noexcept { return ov::hashValues(v.incompatibility); }
};
