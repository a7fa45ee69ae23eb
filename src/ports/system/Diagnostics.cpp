/*
 * Turns the number of a failed system call into a problem a person can act on, stores a hardware
 * identifier as JSON and reads it back, prints machine facts for people, and hashes the
 * diagnostics records. The hashes build on each other: a summary's hash takes in the hash of each
 * peer and field, and optional members go through one shared helper.
 */
#include "ports/system/Diagnostics.h"

#include "core/common/HashCombine.h"
#include "core/common/StoredForm.h"

#include <cerrno>

namespace ov {

// Works on the number it is given and does not read errno itself, so the caller passes the value
// it saved. A used-up quota (EDQUOT) counts as a full disk; ENOENT, for example, falls to other.
DiagnosticsWriteProblem diagnosticsWriteProblemOf(int systemError) noexcept {
    switch (systemError) {
    case EACCES:
    case EPERM: return DiagnosticsWriteProblem::notPermitted;
    case ENOSPC:
    case EDQUOT: return DiagnosticsWriteProblem::diskFull;
    case EROFS: return DiagnosticsWriteProblem::readOnlyDisk;
    default: return DiagnosticsWriteProblem::other;
    }
}

void to_json(nlohmann::json& json, const HardwareIdentifier& value) {
    // The raw value is written, not the redacted description; otherwise from_json could not
    // restore the identifier.
    json = value.rawValue();
}

void from_json(const nlohmann::json& json, HardwareIdentifier& value) {
    value = HardwareIdentifier(stored::readString(json));
}

std::ostream& operator<<(std::ostream& out, const SystemInformation& information) {
    out << "SystemInformation(modelFamily: " << toToken(information.modelFamily)
        << ", modelIdentifier: " << information.modelIdentifier.value_or("none") << ", systemVersion: "
        << information.systemVersion.major << '.' << information.systemVersion.minor << '.'
        << information.systemVersion.patch << ", computerName: " << information.computerName << ", hardwareIdentifier: ";
    if (information.hardwareIdentifier) {
        // Goes through the identifier's own operator, which prints the redacted text and not the
        // raw value.
        out << *information.hardwareIdentifier;
    } else {
        out << "none";
    }
    return out << ", productName: " << information.productName.value_or("none") << ')';
}

} // namespace ov

namespace {
template <class T>
std::size_t optionalHash(const std::optional<T>& value) {
    // Adding 1 keeps a present value whose hash is 0 (result 1) apart from an absent one (result
    // 0).
    return value ? std::hash<T>{}(*value) + 1 : 0;
}
} // namespace

std::size_t std::hash<ov::DiagnosticsPeer>::operator()(const ov::DiagnosticsPeer& peer) const noexcept {
    std::size_t seed = std::hash<std::string>{}(peer.name);
    ov::hashCombine(seed, optionalHash(peer.link));
    ov::hashCombine(seed, optionalHash(peer.quality));
    return seed;
}

// Equality is defaulted, so a new member joins it by itself but joins this hash only when added
// here.
std::size_t std::hash<ov::DiagnosticsSummary>::operator()(const ov::DiagnosticsSummary& s) const noexcept {
    std::size_t seed = optionalHash(s.role);
    ov::hashCombine(seed, std::hash<ov::AppVersion>{}(s.appVersion));
    ov::hashCombine(seed, std::hash<ov::SystemVersion>{}(s.systemVersion));
    ov::hashCombine(seed, optionalHash(s.modelIdentifier));
    for (const auto& peer : s.peers) {
        ov::hashCombine(seed, std::hash<ov::DiagnosticsPeer>{}(peer));
    }
    for (const auto& field : s.settings) {
        ov::hashCombine(seed, std::hash<ov::DiagnosticsField>{}(field));
    }
    ov::hashCombine(seed, optionalHash(s.lastSpeedTest));
    for (const auto& field : s.account) {
        ov::hashCombine(seed, std::hash<ov::DiagnosticsField>{}(field));
    }
    return seed;
}

std::size_t std::hash<ov::SystemInformation>::operator()(const ov::SystemInformation& i) const noexcept {
    std::size_t seed = static_cast<std::size_t>(i.modelFamily);
    ov::hashCombine(seed, optionalHash(i.modelIdentifier));
    ov::hashCombine(seed, std::hash<ov::SystemVersion>{}(i.systemVersion));
    ov::hashCombine(seed, static_cast<std::size_t>(i.architecture));
    ov::hashCombine(seed, std::hash<std::string>{}(i.computerName));
    ov::hashCombine(seed, optionalHash(i.hardwareIdentifier));
    ov::hashCombine(seed, optionalHash(i.productName));
    return seed;
}
