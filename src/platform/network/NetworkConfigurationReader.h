#pragma once

#include "platform/network/LinkInventory.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov {

class LogSink;

/// One NetworkManager device, as far as its services are made of it.
struct NetworkManagerDevice {
    /// "Interface".
    std::string interface;
    /// "Managed": NetworkManager configures the device.
    bool isManaged = false;
    /// "Autoconnect": the device may connect by itself.
    bool autoconnects = true;
    /// "ActiveConnection" is not "/": a profile is active or activating on it.
    bool hasActiveConnection = false;
    /// "AvailableConnections": the profiles that can run on the device.
    std::vector<std::string> availableConnections;
    friend bool operator==(const NetworkManagerDevice&, const NetworkManagerDevice&) = default;
};

/// The network configuration on this system: NetworkManager's view of each interface's network
/// services, read over the system bus. Its connection profiles are the services; NetworkManager
/// has no locations, so every profile belongs to the configuration in use.
///
/// Promises: none when NetworkManager does not answer (the first time, one log line says so,
/// category `link`) or the reading passes `deadline`; every bus call waits at most
/// `callTimeout`; at most `deviceLimit` devices and `profileLimit` profiles are read, and an
/// answer of an unexpected shape reads as absent. Safe to call from any thread.
class NetworkConfigurationReader {
public:
    struct Snapshot {
        /// Ascending by interface name, enabled before disabled for one interface.
        std::vector<NetworkServiceRecord> services;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    static constexpr std::chrono::milliseconds callTimeout{1000};
    static constexpr std::chrono::milliseconds deadline{3000};
    static constexpr std::size_t deviceLimit = 256;
    static constexpr std::size_t profileLimit = 1024;

    /// The system bus, or the bus at `busAddress`.
    explicit NetworkConfigurationReader(std::shared_ptr<LogSink> log,
                                        std::optional<std::string> busAddress = std::nullopt);

    std::optional<Snapshot> read() const;
    /// The bus asked; none: the system bus.
    const std::optional<std::string>& busAddress() const noexcept { return busAddress_; }

    /// The services of the devices, given whether each profile connects by itself
    /// ("connection.autoconnect"; a profile missing from the map was not read and is left out):
    /// - a managed device gives one service per available profile, enabled when the profile and
    ///   the device both connect by themselves; and an enabled one while a profile is active on it;
    /// - a device NetworkManager does not manage is left to the kernel, which gives it its
    ///   link-local address itself: one enabled service;
    /// - devices without an interface name give none.
    static std::vector<NetworkServiceRecord> services(const std::vector<NetworkManagerDevice>& devices,
                                                      const std::map<std::string, bool>& profileAutoconnects);

private:
    /// Shared: the link inspector's tasks read through this reader and may outlive its owner.
    std::shared_ptr<LogSink> log_;
    std::optional<std::string> busAddress_;
    mutable std::atomic<bool> toldAbsent_{false};
};

} // namespace ov
