/*
 * Answers questions about the network, neighbour addresses and signatures from values the test
 * sets, each fake guarding its own state with its own mutex. The awaitable lookups start when
 * awaited, so they give the value held at that moment, not at the time of the call.
 */
#include "ports/testing/FakeWakeNetwork.h"

namespace ov::testing {

asio::awaitable<WakeNetwork> FakeNetworkMarkReader::networkMark() {
    const std::lock_guard lock(mutex_);
    co_return mark_;
}

void FakeNetworkMarkReader::set(WakeNetwork mark) {
    const std::lock_guard lock(mutex_);
    mark_ = std::move(mark);
}

asio::awaitable<std::optional<HardwareAddress>> FakeNeighbourAddressReader::hardwareAddress(
    PeerIPAddress of, std::optional<NetworkInterfaceID>) {
    const std::lock_guard lock(mutex_);
    const auto found = table_.find(of);
    if (found == table_.end()) {
        co_return std::nullopt;
    }
    co_return found->second;
}

void FakeNeighbourAddressReader::learn(PeerIPAddress address, HardwareAddress hardware) {
    const std::lock_guard lock(mutex_);
    // A second address learned for the same peer replaces the first.
    table_.insert_or_assign(address, hardware);
}

std::optional<std::vector<std::uint8_t>> FakeIdentitySignatures::signature(std::span<const std::uint8_t>,
                                                                            const ConnectionIdentitySeed&) const {
    const std::lock_guard lock(mutex_);
    if (refuses_) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(64, 0x5a);
}

// Accepts any signature, even while refuse is in force, as that setting affects signing alone.
bool FakeIdentitySignatures::isValid(std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                     const PeerIdentityKey&) const {
    return true;
}

void FakeIdentitySignatures::refuse(bool refuses) {
    const std::lock_guard lock(mutex_);
    refuses_ = refuses;
}

} // namespace ov::testing
