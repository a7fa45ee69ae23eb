/*
 * Derives a display's serial number from its installation and shift, and finds the way back from a
 * monitor's numbers. The product number yields the shift by subtraction, but the serial number
 * comes from a one-way hash, so `installation` recomputes it for the candidates under that shift
 * until one agrees.
 */
#include "computer/core/arrangement/VirtualDisplayIdentity.h"

#include "core/common/StoredForm.h"
#include "core/settings/StoredReaders.h"

namespace ov::computer {

std::uint32_t VirtualDisplayIdentity::serialNumberFor(const InstallationID& installation,
                                                      DisplayIdentityShift shift) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : installation.uuid().bytes()) {
        hash ^= byte;
        hash *= 16777619u;
    }
    // A hash of 0 with shift 0 would give serial number 0 without a wrap, which the step below
    // would not catch.
    if (hash == 0) {
        hash = 1;
    }
    std::uint32_t serial = 0;
    // `serial` receives the wrapped sum even on overflow. Hash 0xFFFFFFFE with shift 5 wraps to 3
    // and becomes 4; hash 0xFFFFFFFF with shift 1 wraps to 0 and becomes 1.
    if (__builtin_add_overflow(shift.value, hash, &serial)) {
        // Past the wrap the sum is at most 2^32 - 2, so one more never wraps again.
        serial += 1;
    }
    return serial;
}

std::optional<VirtualDisplayIdentity> VirtualDisplayIdentity::make(const InstallationID& installation,
                                                                   DisplayIdentityShift shift) noexcept {
    if (!admits(shift)) {
        return std::nullopt;
    }
    return VirtualDisplayIdentity{serialNumberFor(installation, shift), shift};
}

std::optional<VirtualDisplayIdentity> VirtualDisplayIdentity::fromMonitor(std::uint32_t serialNumber,
                                                                          std::uint32_t productID) noexcept {
    // Below the base, the unsigned subtraction would wrap to a huge shift. From the base up it
    // yields an admitted one: 0x2D53 gives shift 3.
    if (productID < baseProductID) {
        return std::nullopt;
    }
    return VirtualDisplayIdentity{serialNumber, DisplayIdentityShift{productID - baseProductID}};
}

std::optional<InstallationID>
VirtualDisplayIdentity::installation(std::span<const InstallationID> among) const noexcept {
    for (const auto& candidate : among) {
        if (serialNumberFor(candidate, shift) == serialNumber) {
            return candidate;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, const VirtualDisplayIdentity& value) {
    json = nlohmann::json::object();
    json["serialNumber"] = value.serialNumber;
    json["shift"] = value.shift;
}

void from_json(const nlohmann::json& json, VirtualDisplayIdentity& value) {
    stored::requireRecord(json);
    const auto serial = stored::readNarrowKey<std::uint32_t>(json, "serialNumber");
    const auto shift = stored::readKey<DisplayIdentityShift>(json, "shift");
    if (!VirtualDisplayIdentity::admits(shift)) {
        throw StoredFormError(StoredFormError::Kind::dataCorrupted,
                              "The identity's shift carries its product number past the largest value.", "shift");
    }
    // Assigned last, so a record that throws leaves `value` as it was.
    value = VirtualDisplayIdentity{serial, shift};
}

} // namespace ov::computer
