#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/identity/Uuid.h"
#include "wire/control/WireDescriptions.h"

namespace ov::wire {

/// What the display's DNS Service Discovery TXT record tells a browsing computer before it
/// connects. Reading never fails: what cannot be read stays absent or false, since the
/// record is a hint and a browser must still list the display.
struct AdvertisementRecord {
    /// Keys to values; the map's order promises nothing on the wire.
    using Entries = std::map<std::string, std::string, std::less<>>;

    static constexpr std::string_view installationKey = "install";
    static constexpr std::string_view protocolVersionKey = "protocol";
    static constexpr std::string_view deviceKindKey = "kind";
    static constexpr std::string_view ipv6Key = "ipv6";
    static constexpr std::string_view ipv6OffValue = "off";
    static constexpr std::string_view keyboardMouseKey = "keyboardMouse";
    static constexpr std::string_view keyboardMouseOnValue = "1";

    std::optional<Uuid> installation;
    /// Absent when the version is 0 or does not fit 16 bits (the advertiser's choice).
    std::optional<std::uint16_t> protocolVersion;
    /// Absent for a Mac.
    std::optional<WireDeviceKind> deviceKind;
    bool isIPv6Off = false;
    bool offersKeyboardMouse = false;

    /// One entry per member that is present or true, and no other key.
    Entries entries() const;
    /// Keys are matched exactly and other keys ignored.
    static AdvertisementRecord read(const Entries& entries);

    friend bool operator==(const AdvertisementRecord&, const AdvertisementRecord&) = default;
};

}  // namespace ov::wire
