#pragma once

#include "core/concurrency/AsyncQueue.h"
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "core/wake/WakeDatagram.h"
#include "core/wake/WakeTarget.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// How computers wake this machine.
class WakeReception {
public:
    virtual ~WakeReception() = default;
    /// The hardware addresses under which this machine can be woken, stated in the handshake.
    virtual asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() = 0;
    /// This machine's IP addresses that go with them.
    virtual asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() = 0;
    /// Opens the listener for wake calls; its UDP port, none when it could not open.
    virtual std::optional<std::uint16_t> openWakeCallPort() = 0;
    /// The payload of every wake call received.
    virtual AsyncQueue<std::vector<std::uint8_t>> wakeCalls() = 0;
};

class DisplaySleepControl : public WakeReception {
public:
    /// Puts the displays to sleep now; false when that failed.
    virtual asio::awaitable<bool> sleepScreens() = 0;
    /// Seconds since the last local keyboard or pointer input; none when the system does not tell.
    virtual asio::awaitable<std::optional<double>> secondsSinceLocalInput() = 0;
};

class WakePacketSender {
public:
    virtual ~WakePacketSender() = default;
    /// Sends every datagram on the networks it names; returns the interfaces on which a datagram
    /// did not leave, empty when all left.
    virtual asio::awaitable<std::vector<std::string>> send(std::vector<WakeDatagram> datagrams) = 0;
};

/// The remembered wake targets of this role; empty when nothing is stored.
class WakeTargetStore {
public:
    virtual ~WakeTargetStore() = default;
    virtual asio::awaitable<WakeTargets> load() = 0;
    virtual asio::awaitable<void> save(WakeTargets targets) = 0;
};

} // namespace ov
