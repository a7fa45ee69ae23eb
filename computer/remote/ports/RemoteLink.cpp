// Stored form, hashes and case names of the remote link vocabulary.
#include "computer/remote/ports/RemoteLink.h"

#include "computer/remote/ports/RemoteStoredValues.h"
#include "core/common/HashCombine.h"
#include "core/settings/StoredReaders.h"

namespace ov {

void to_json(nlohmann::json& json, const RemoteComputerIdentity& value) {
    json = nlohmann::json::object();
    json["seed"] = remotestored::identitySeed(value.seed);
    json["computer"] = value.computer;
}

// Every field is read into a local first, and `value` is assigned only in the last step, so a
// reader that throws leaves the caller's identity as it was.
void from_json(const nlohmann::json& json, RemoteComputerIdentity& value) {
    stored::requireRecord(json);
    RemoteComputerIdentity read;
    read.seed = remotestored::readKeyWith(json, "seed", remotestored::readIdentitySeed);
    read.computer = stored::readKey<RemoteComputerBytes>(json, "computer");
    value = std::move(read);
}

const char* RemoteLinkFailure::what() const noexcept {
    // Indexed by the variant's position, so the names must stay in the order of the alternatives
    // in `Value`: a `Closed` failure has index 2 and yields "closed". The strings are literals, so
    // the pointer stays valid after the exception is gone.
    static constexpr const char* names[] = {"refused", "rejected", "closed", "timedOut", "relayRefused", "cancelled"};
    return names[value_.index()];
}

} // namespace ov

std::size_t std::hash<ov::RemoteComputerIdentity>::operator()(const ov::RemoteComputerIdentity& identity) const noexcept {
    std::size_t seed = ov::hashOfRange(identity.seed.bytes);
    ov::hashCombine(seed, std::hash<ov::RemoteComputerBytes>{}(identity.computer));
    return seed;
}

std::size_t std::hash<ov::RemoteDeviceIdentity>::operator()(const ov::RemoteDeviceIdentity& identity) const noexcept {
    std::size_t seed = ov::hashOfRange(identity.seed.bytes);
    // Together with the seed bytes this covers the four fields that equality compares.
    ov::hashCombine(seed, ov::hashValues(identity.installationID, ov::TokenHash<ov::DeviceKind>{}(identity.kind),
                                         identity.name));
    return seed;
}

std::size_t std::hash<ov::RemoteLinkClosure>::operator()(const ov::RemoteLinkClosure& closure) const noexcept {
    // Starting from the case index keeps `ClosedHere` (0) and `ClosedByPeer` (1) apart when both
    // carry the same reason.
    std::size_t seed = closure.value.index();
    std::visit(
        [&seed](const auto& value) {
            // Picks the cases by whether they have a `reason` member. `Lost` has none, so its hash
            // is just its index, 2.
            if constexpr (requires { value.reason; }) {
                ov::hashCombine(seed, ov::TokenHash<ov::RemoteLinkCloseReason>{}(value.reason));
            }
        },
        closure.value);
    return seed;
}

std::size_t std::hash<ov::RemoteLinkFailure>::operator()(const ov::RemoteLinkFailure& failure) const noexcept {
    using Failure = ov::RemoteLinkFailure;
    // `RelayRefused` and `Cancelled` carry no data and match no branch below, so they hash to
    // their bare indexes, 4 and 5. A new case with data needs its own branch, or its values all
    // share one hash.
    std::size_t seed = failure.value().index();
    std::visit(
        [&seed](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Failure::Refused>) {
                ov::hashCombine(seed, ov::TokenHash<ov::RemoteRefusal>{}(value.refusal));
            } else if constexpr (std::is_same_v<Case, Failure::Rejected>) {
                ov::hashCombine(seed, ov::TokenHash<ov::RemoteRejection>{}(value.rejection));
            } else if constexpr (std::is_same_v<Case, Failure::Closed>) {
                ov::hashCombine(seed, std::hash<ov::RemoteLinkClosure>{}(value.closure));
            } else if constexpr (std::is_same_v<Case, Failure::TimedOut>) {
                ov::hashCombine(seed, ov::TokenHash<ov::RemoteConnectStage>{}(value.reached));
            }
        },
        failure.value());
    return seed;
}
