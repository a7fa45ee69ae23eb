#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/peer/BuildFlavour.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

enum class SoundDeviceKind { output, microphone };

template <>
struct EnumTokens<SoundDeviceKind> {
    static constexpr std::array<std::string_view, 2> tokens{"output", "microphone"};
};

/// The unique identifier of one of the product's virtual sound devices: a per-flavour, per-kind
/// prefix followed by the display's installation identifier.
struct SoundDeviceUID {
    std::string rawValue;
    SoundDeviceKind kind = SoundDeviceKind::output;

    SoundDeviceUID(const InstallationID& display, SoundDeviceKind kind, BuildFlavour flavour);
    SoundDeviceUID(std::string rawValue, SoundDeviceKind kind) : rawValue(std::move(rawValue)), kind(kind) {}

    /// The display a device identifier names; none without the prefix or without a UUID after it.
    static std::optional<InstallationID> display(std::string_view deviceUID, SoundDeviceKind kind, BuildFlavour flavour);

    friend bool operator==(const SoundDeviceUID&, const SoundDeviceUID&) = default;
    /// Ordered by the text alone.
    friend std::strong_ordering operator<=>(const SoundDeviceUID& a, const SoundDeviceUID& b) {
        return a.rawValue <=> b.rawValue;
    }
};

} // namespace ov

template <>
struct std::hash<ov::SoundDeviceKind> : ov::TokenHash<ov::SoundDeviceKind> {};
template <>
struct std::hash<ov::SoundDeviceUID> {
    std::size_t operator()(const ov::SoundDeviceUID& uid) const noexcept {
        return ov::hashValues(uid.rawValue, uid.kind);
    }
};
