#pragma once

#include <optional>
#include <string>

namespace ov {

/// Whether NetworkManager manages a network interface, asked over the system bus: the device
/// `GetDeviceByIpIface` gives for the interface, then that device's "Managed" property.
///
/// Promises: false when there is no bus, no NetworkManager on it (it is never started for the
/// question) or NetworkManager knows no such device; true when it says the device is managed, and
/// also when it is there but gives no clear answer (an error of another kind, a reply of another
/// shape, no reply within the timeout), so that a link it may manage is left to it. Each bus call
/// waits at most 2 s; nothing is logged. Safe to call from any thread.
namespace NetworkManagerDevices {
bool manages(const std::string& interface, const std::optional<std::string>& busAddress = std::nullopt);
} // namespace NetworkManagerDevices

} // namespace ov
