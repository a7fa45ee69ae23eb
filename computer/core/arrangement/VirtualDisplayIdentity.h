#pragma once

#include "core/common/HashCombine.h"
#include "core/desktop/DesktopGeometry.h"
#include "core/identity/Identifier.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>

namespace ov::computer {

/// The vendor, product and serial numbers under which the virtual display made for one connected
/// display appears among the system's monitors. The numbers follow from the display's installation
/// and a shift, so the same display comes back under the same numbers on every connection and a
/// new shift gives it fresh ones.
///
/// The product number is the base plus the shift. A shift that would carry the product number past
/// 2^32 is refused: the wrapped number would lie below the base and the computer could no longer
/// tell the monitor is its own.
struct VirtualDisplayIdentity {
    static constexpr std::uint32_t vendorID = 0x7C3A;
    static constexpr std::uint32_t baseProductID = 0x2D50;
    /// The largest shift whose product number stays representable.
    static constexpr std::uint32_t largestShift = 0xFFFFFFFFu - baseProductID;

    std::uint32_t serialNumber = 1;
    DisplayIdentityShift shift;

    /// FNV-1a over the installation's 16 UUID bytes (never 0), plus the shift; an addition that
    /// wraps past 2^32 adds one more so that the serial number is never 0.
    static std::uint32_t serialNumberFor(const InstallationID& installation, DisplayIdentityShift shift) noexcept;

    /// The identity of an installation under a shift; none for a shift above `largestShift`.
    static std::optional<VirtualDisplayIdentity> make(const InstallationID& installation,
                                                      DisplayIdentityShift shift) noexcept;
    /// Recovers an identity from the numbers the system reports for a monitor; none for a product
    /// number below the base.
    static std::optional<VirtualDisplayIdentity> fromMonitor(std::uint32_t serialNumber,
                                                             std::uint32_t productID) noexcept;

    static constexpr bool admits(DisplayIdentityShift shift) noexcept { return shift.value <= largestShift; }

    constexpr std::uint32_t productID() const noexcept { return baseProductID + shift.value; }

    /// The first installation whose identity under this shift equals this one; none when no
    /// installation of the list matches.
    std::optional<InstallationID> installation(std::span<const InstallationID> among) const noexcept;

    friend constexpr bool operator==(const VirtualDisplayIdentity&, const VirtualDisplayIdentity&) = default;
};

/// {"serialNumber": number, "shift": number}; both keys are required, and a shift above
/// `largestShift` is a corrupted value.
void to_json(nlohmann::json& json, const VirtualDisplayIdentity& value);
void from_json(const nlohmann::json& json, VirtualDisplayIdentity& value);

} // namespace ov::computer

template <> struct std::hash<ov::computer::VirtualDisplayIdentity> {
    std::size_t operator()(const ov::computer::VirtualDisplayIdentity& identity) const noexcept {
        return ov::hashValues(identity.serialNumber, identity.shift);
    }
};
