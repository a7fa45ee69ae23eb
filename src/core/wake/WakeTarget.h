#pragma once

#include "core/identity/Identifier.h"
#include "core/time/WallClockDate.h"
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "core/wake/WakeNetwork.h"
#include "core/wake/WakeSubnet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace ov {

/// What the display remembers to wake one computer later: its hardware addresses, the port of its
/// wake-call listener, the network it was on and host addresses for unicast copies.
struct WakeTarget {
    InstallationID peer;
    std::vector<HardwareAddress> addresses;
    std::optional<std::uint16_t> wakePort;
    WallClockDate keptAt;
    std::optional<std::set<HardwareAddress>> routers;
    std::optional<std::set<WakeSubnet>> subnets;
    std::optional<std::vector<PeerIPAddress>> hosts;

    /// With a network, routers and subnets are both set from it (even when empty); without, both absent.
    static WakeTarget make(InstallationID peer, std::vector<HardwareAddress> addresses,
                           std::optional<std::uint16_t> wakePort, WallClockDate keptAt,
                           const std::optional<WakeNetwork>& network,
                           std::optional<std::vector<PeerIPAddress>> hosts = std::nullopt);

    /// Absent when neither routers nor subnets are known; otherwise the non-hidden routers and the subnets.
    std::optional<WakeNetwork> network() const;

    bool operator==(const WakeTarget&) const = default;

    /// Keys "display", "addresses", "wakePort", "askedAt", "routers", "subnets", "hosts"; optional
    /// fields are written only when present.
    nlohmann::json toJson() const;
    /// Throws `StoredFormError` when a required key is missing or any address or host does not read.
    static WakeTarget fromJson(const nlohmann::json& json);
};

/// The stored list of computers to wake: at most 32, oldest first.
class WakeTargets {
public:
    static constexpr std::size_t maximumCount = 32;
    /// How long a target is kept without being renewed (30 days).
    static constexpr double standardLifetime = 2'592'000.0;

    WakeTargets() = default;
    explicit WakeTargets(std::vector<WakeTarget> targets) : targets_(std::move(targets)) {}

    const std::vector<WakeTarget>& targets() const noexcept { return targets_; }

    const WakeTarget* target(const InstallationID& peer) const;
    /// Replaces any target of the same computer, keeps the list sorted by `keptAt` (stable) and drops
    /// the oldest beyond 32 — which may be the new target itself.
    void keep(WakeTarget target);
    void remove(const InstallationID& peer);
    /// Drops every target at least `lifetime` seconds old at `date`; one kept in the future stays.
    void expire(WallClockDate date, double lifetime);
    /// Replaces the addresses and the wake port (also with none) of the computer's first target.
    void replaceAddresses(const InstallationID& peer, std::vector<HardwareAddress> addresses,
                          std::optional<std::uint16_t> wakePort);

    bool operator==(const WakeTargets&) const = default;

    /// A keyed record with the single key "targets".
    nlohmann::json toJson() const;
    /// Throws `StoredFormError` when "targets" is missing or any target fails to read.
    static WakeTargets fromJson(const nlohmann::json& json);

private:
    std::vector<WakeTarget> targets_;
};

/// The cleaned-up form of what a computer announces about waking it. The addresses and hosts come
/// from the computer, so they are bounded and filtered here before anything is kept.
struct ComputerWakeStatement {
    static constexpr std::size_t maximumAddresses = 8;
    static constexpr std::size_t maximumHosts = 8;
    static constexpr std::uint16_t lowestPort = 49152;

    std::vector<HardwareAddress> addresses;
    std::uint16_t wakePort = 0;
    std::vector<PeerIPAddress> hosts;

    /// None without a wake port in 49152...65535 or without a usable (not group, not hidden) address.
    static std::optional<ComputerWakeStatement> make(const std::vector<HardwareAddress>& addresses,
                                                     std::optional<std::uint16_t> wakePort,
                                                     const std::vector<PeerIPAddress>& hosts);
    /// IPv6 link-local and ordinary IPv4 unicast hosts, first of duplicates, at most 8.
    static std::vector<PeerIPAddress> filteredHosts(const std::vector<PeerIPAddress>& hosts);
    /// Observed then stated addresses, usable ones only, first of duplicates, at most 8.
    static std::vector<HardwareAddress> merged(const std::vector<HardwareAddress>& observed,
                                               const std::vector<HardwareAddress>& stated);

    bool operator==(const ComputerWakeStatement&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::WakeTarget> {
    std::size_t operator()(const ov::WakeTarget& target) const noexcept;
};
template <>
struct std::hash<ov::ComputerWakeStatement> {
    std::size_t operator()(const ov::ComputerWakeStatement& statement) const noexcept;
};
