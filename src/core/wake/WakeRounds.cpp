#include "core/wake/WakeRounds.h"

#include <algorithm>

namespace ov {

const std::array<TimeSpan, 14> WakeRounds::offsets = [] {
    std::array<TimeSpan, 14> result{};
    result[0] = TimeSpan::seconds(std::int64_t{0});
    result[1] = TimeSpan::seconds(std::int64_t{2});
    for (std::size_t index = 2; index < result.size(); ++index) {
        result[index] = TimeSpan::seconds(static_cast<std::int64_t>((index - 1) * 5));
    }
    return result;
}();

bool WakeRounds::reachesHost(const PeerIPAddress& host, std::span<const WakeSubnet> ownSubnets) {
    if (host.isLinkLocal()) {
        return true;
    }
    return std::any_of(ownSubnets.begin(), ownSubnets.end(), [&](const WakeSubnet& subnet) { return subnet.contains(host); });
}

std::vector<WakeDatagram> WakeRounds::datagrams(std::span<const WakeTarget> targets, const CallBytes& call,
                                                std::span<const WakeSubnet> ownSubnets) {
    std::vector<WakeDatagram> broadcasts;
    std::vector<WakeDatagram> calls;
    std::vector<WakeDatagram> unicasts;

    for (const auto& target : targets) {
        const auto network = target.network();
        for (const auto& address : target.addresses) {
            broadcasts.push_back(WakeDatagram{WakePacket{address}.bytes(), WakePacket::port, network, std::nullopt});
        }
    }

    std::vector<const WakeTarget*> ordered;
    ordered.reserve(targets.size());
    for (const auto& target : targets) {
        ordered.push_back(&target);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const WakeTarget* a, const WakeTarget* b) {
        const auto portA = a->wakePort.value_or(0);
        const auto portB = b->wakePort.value_or(0);
        if (portA != portB) {
            return portA < portB;
        }
        return a->peer.uuidString() < b->peer.uuidString();
    });

    for (const auto* target : ordered) {
        const auto network = target->network();
        std::optional<WakeDatagram> callDatagram;
        if (target->wakePort) {
            if (auto bytes = call(*target)) {
                callDatagram = WakeDatagram{std::move(*bytes), *target->wakePort, network, std::nullopt};
                if (std::find(calls.begin(), calls.end(), *callDatagram) == calls.end()) {
                    calls.push_back(*callDatagram);
                }
            }
        }
        if (!target->hosts) {
            continue;
        }
        std::vector<WakeDatagram> perTarget;
        for (const auto& address : target->addresses) {
            perTarget.push_back(WakePacket{address}.datagram());
        }
        if (callDatagram) {
            perTarget.push_back(*callDatagram);
        }
        for (const auto& host : *target->hosts) {
            if (!reachesHost(host, ownSubnets)) {
                continue;
            }
            for (const auto& datagram : perTarget) {
                unicasts.push_back(WakeDatagram{datagram.bytes, datagram.port, network, host});
            }
        }
    }

    broadcasts.insert(broadcasts.end(), std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
    broadcasts.insert(broadcasts.end(), std::make_move_iterator(unicasts.begin()),
                      std::make_move_iterator(unicasts.end()));
    return broadcasts;
}

} // namespace ov
