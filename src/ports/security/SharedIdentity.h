#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "ports/identity/ConnectionIdentity.h"

#include <asio/awaitable.hpp>
#include <fmt/format.h>

#include <ostream>
#include <string>
#include <variant>

namespace ov {

/// The connection identity every account of this machine presents. Its description never shows
/// the seed's bytes.
struct SharedIdentity {
    InstallationID installationID;
    ConnectionIdentitySeed seed;

    /// "<installation UUID> <connection identity seed>".
    std::string description() const;
    friend std::ostream& operator<<(std::ostream& out, const SharedIdentity& identity) {
        return out << identity.description();
    }
    friend bool operator==(const SharedIdentity&, const SharedIdentity&) = default;
};

/// The state of the shared identity record.
struct SharedIdentityReading {
    struct Stored {
        SharedIdentity identity;
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    /// A record or its folder exists but may not be used; the reason is appended to a log line.
    struct Unusable {
        std::string reason;
        friend bool operator==(const Unusable&, const Unusable&) = default;
    };
    struct Absent {
        friend bool operator==(const Absent&, const Absent&) = default;
    };

    std::variant<Stored, Unusable, Absent> value;

    static SharedIdentityReading stored(SharedIdentity identity) { return {Stored{std::move(identity)}}; }
    static SharedIdentityReading unusable(std::string reason) { return {Unusable{std::move(reason)}}; }
    static SharedIdentityReading absent() { return {Absent{}}; }

    /// The identity of `stored`.
    const SharedIdentity* identity() const noexcept {
        const auto* stored = std::get_if<Stored>(&value);
        return stored ? &stored->identity : nullptr;
    }

    std::string description() const;
    friend std::ostream& operator<<(std::ostream& out, const SharedIdentityReading& reading) {
        return out << reading.description();
    }
    friend bool operator==(const SharedIdentityReading&, const SharedIdentityReading&) = default;
};

/// The record of the identity shared by this machine's accounts. Never fails: problems come back
/// as readings.
class SharedIdentityStore {
public:
    virtual ~SharedIdentityStore() = default;
    virtual asio::awaitable<SharedIdentityReading> read() = 0;
    /// Publishes `identity` when no valid record is in place, and returns the reading that holds
    /// afterwards: a stored identity equal to the one offered means this account claimed it; a
    /// different one means another account's record stands.
    virtual asio::awaitable<SharedIdentityReading> claim(SharedIdentity identity) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::SharedIdentity> {
    std::size_t operator()(const ov::SharedIdentity& identity) const noexcept {
        std::size_t seed = std::hash<ov::InstallationID>{}(identity.installationID);
        for (const auto byte : identity.seed.bytes) {
            ov::hashCombine(seed, byte);
        }
        return seed;
    }
};
template <>
struct std::hash<ov::SharedIdentityReading> {
    std::size_t operator()(const ov::SharedIdentityReading& reading) const noexcept {
        std::size_t seed = reading.value.index();
        if (const auto* identity = reading.identity()) {
            ov::hashCombine(seed, std::hash<ov::SharedIdentity>{}(*identity));
        } else if (const auto* unusable = std::get_if<ov::SharedIdentityReading::Unusable>(&reading.value)) {
            ov::hashCombine(seed, std::hash<std::string>{}(unusable->reason));
        }
        return seed;
    }
};
template <>
struct fmt::formatter<ov::SharedIdentity> : fmt::formatter<std::string_view> {
    auto format(const ov::SharedIdentity& identity, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(identity.description(), context);
    }
};
