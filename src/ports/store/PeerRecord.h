#pragma once

#include "core/desktop/DesktopGeometry.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkMeasurement.h"
#include "core/peer/AppVersion.h"
#include "core/peer/ComputerModelFamily.h"
#include "core/time/WallClockDate.h"
#include "ports/identity/ConnectionIdentity.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// What the application remembers about one peer installation; the store keeps one per peer and
/// derives the record's storage key from `peer`.
struct PeerRecord {
    InstallationID peer;
    std::optional<ArrangementRecord> arrangement;
    DisplayIdentityShift identityShift;
    std::vector<LinkMeasurement> measurements;
    bool declinesAutomaticConnection = false;
    std::optional<std::string> name;
    std::optional<ComputerModelFamily> modelFamily;
    std::optional<AppVersion> appVersion;
    /// Absent until decided; an absent choice differs from a stored false.
    std::optional<bool> reconnectsAfterStop;
    std::optional<WallClockDate> reconnectsAfterUpdateUntil;
    /// The identity key the computer proved (a files connection's proof) or stated while the
    /// person approved it: its installation is bound to it, and a connection naming another key,
    /// or none, for it is refused. Absent for computers that never proved one.
    std::optional<PeerIdentityKey> computerKey;
    /// The key the computer stated, unproven, when its picture lasted: its standing is its own only
    /// on connections that state this key (absent: on those that state none). It binds nothing and
    /// refuses no one; a stranger naming the installation with another key is a stranger.
    std::optional<PeerIdentityKey> standingKey;
    /// The person approved this computer for something (files, desktop control, a join), in this
    /// run or an earlier one. An approved record is never pushed out of the store nor expired.
    bool approvedByPerson = false;
    /// A picture of this computer lasted (the session's `lastingPicture`) in this run or an earlier one.
    bool pictureLasted = false;
    /// When this display last saw the computer; the store stamps it, callers need not.
    std::optional<WallClockDate> lastSeen;

    /// Whether the computer is the person's own: only such a record is ever written to the store;
    /// any other is remembered for the run alone.
    bool isPersonsComputer() const noexcept { return approvedByPerson || pictureLasted; }
    /// The key a connection must state for this record's standing to be its: the bound key, else
    /// the one stated when its picture lasted; none: a connection that states none.
    const std::optional<PeerIdentityKey>& standingKeyOf() const noexcept {
        return computerKey ? computerKey : standingKey;
    }

    /// The reconnection fields and the computer key start absent.
    static PeerRecord make(InstallationID peer, std::optional<ArrangementRecord> arrangement,
                           DisplayIdentityShift identityShift, std::vector<LinkMeasurement> measurements,
                           bool declinesAutomaticConnection, std::optional<std::string> name,
                           std::optional<ComputerModelFamily> modelFamily, std::optional<AppVersion> appVersion);

    friend bool operator==(const PeerRecord&, const PeerRecord&) = default;
};

/// Keys are the field names. "peer", "identityShift", "measurements" and
/// "declinesAutomaticConnection" are required; an optional field is written only when present and
/// reads as absent when its key is missing; "approvedByPerson" and "pictureLasted" are written only
/// when true and read as false when missing.
void to_json(nlohmann::json& json, const PeerRecord& value);
void from_json(const nlohmann::json& json, PeerRecord& value);

/// A files connection proved that the computer of `computer`'s session holds `key`.
struct ProvenComputerKey {
    InstallationID computer;
    PeerIdentityKey key;

    friend bool operator==(const ProvenComputerKey&, const ProvenComputerKey&) = default;
};

/// One computer allowed to use this display's file sharing. The store keeps its own stored form.
struct FilesApproval {
    PeerIdentityKey computerKey;
    std::string name;

    friend bool operator==(const FilesApproval&, const FilesApproval&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PeerRecord> {
    std::size_t operator()(const ov::PeerRecord& record) const noexcept;
};
template <>
struct std::hash<ov::FilesApproval> {
    std::size_t operator()(const ov::FilesApproval& approval) const noexcept {
        return ov::hashValues(approval.computerKey, approval.name);
    }
};
