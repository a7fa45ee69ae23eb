#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/session/DeviceSettings.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <set>
#include <string_view>

namespace ov {

/// The displays that were sent a permission request not yet answered or withdrawn; each request
/// is withdrawn at most once.
class PermissionRequestLedger {
public:
    void requested(const InstallationID& installation) { outstanding_.insert(installation); }

    /// Forgets the answered requests, then withdraws (and forgets) those whose feature is no longer
    /// switched on.
    std::set<InstallationID> withdrawals(const std::set<InstallationID>& switchedOn,
                                         const std::set<InstallationID>& unanswered);

    friend bool operator==(const PermissionRequestLedger&, const PermissionRequestLedger&) = default;

private:
    std::set<InstallationID> outstanding_;
};

/// A system grant the computer role lacks.
enum class SecureScreenGrant { screenRecording, postEvent };
template <>
struct EnumTokens<SecureScreenGrant> {
    static constexpr std::array<std::string_view, 2> tokens{"screenRecording", "postEvent"};
};
OV_DECLARE_STORED_ENUM(SecureScreenGrant);

/// Why a touch display cannot take input.
struct TouchDisplayStatus {
    enum class Kind { turnedOffOnDisplay, inBackground, touchNeedsPermission };
    Kind kind = Kind::inBackground;
    ConsentFeature feature = ConsentFeature::sound; ///< `turnedOffOnDisplay` only

    static constexpr TouchDisplayStatus turnedOffOnDisplay(ConsentFeature f) noexcept { return {Kind::turnedOffOnDisplay, f}; }
    static constexpr TouchDisplayStatus of(Kind kind) noexcept { return {kind, ConsentFeature::sound}; }

    friend constexpr bool operator==(const TouchDisplayStatus& a, const TouchDisplayStatus& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::turnedOffOnDisplay || a.feature == b.feature);
    }
};

} // namespace ov

template <>
struct std::hash<ov::SecureScreenGrant> : ov::TokenHash<ov::SecureScreenGrant> {};
template <>
struct std::hash<ov::TouchDisplayStatus> {
    std::size_t operator()(const ov::TouchDisplayStatus& s) const noexcept {
        using K = ov::TouchDisplayStatus::Kind;
        return ov::hashValues(s.kind, s.kind == K::turnedOffOnDisplay ? static_cast<int>(s.feature) : -1);
    }
};
