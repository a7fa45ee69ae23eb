#pragma once

#include "ports/identity/ConnectionIdentity.h"
#include "ports/link/LinkPorts.h"

#include <map>
#include <mutex>
#include <optional>

namespace ov::testing {

/// The network this machine is on, as the test sets it.
class FakeNetworkMarkReader final : public NetworkMarkReader {
public:
    asio::awaitable<WakeNetwork> networkMark() override;
    void set(WakeNetwork mark);

private:
    std::mutex mutex_;
    WakeNetwork mark_;
};

/// A neighbour table the test fills; the interface of a lookup plays no part.
class FakeNeighbourAddressReader final : public NeighbourAddressReader {
public:
    asio::awaitable<std::optional<HardwareAddress>> hardwareAddress(PeerIPAddress of,
                                                                    std::optional<NetworkInterfaceID> on) override;
    void learn(PeerIPAddress address, HardwareAddress hardware);

private:
    std::mutex mutex_;
    std::map<PeerIPAddress, HardwareAddress> table_;
};

/// Signs with a fixed 64-byte pattern, or refuses when told to; checks nothing.
class FakeIdentitySignatures final : public IdentitySignatures {
public:
    std::optional<std::vector<std::uint8_t>> signature(std::span<const std::uint8_t> bytes,
                                                       const ConnectionIdentitySeed& by) const override;
    bool isValid(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> of,
                 const PeerIdentityKey& by) const override;
    void refuse(bool refuses);

private:
    mutable std::mutex mutex_;
    bool refuses_ = false;
};

} // namespace ov::testing
