#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ov::wire {

class ObjectFields;
class FieldReader;

/// The newest protocol version a side speaks and the oldest it still understands.
struct ProtocolVersions {
    std::uint16_t current = 0;
    std::uint16_t oldestUnderstood = 0;

    /// The first version whose links can be sealed.
    static constexpr std::uint16_t sealingVersion = 2;
    static constexpr ProtocolVersions thisBuild() noexcept { return {3, 1}; }

    constexpr bool isValid() const noexcept { return oldestUnderstood >= 1 && current >= oldestUnderstood; }
    constexpr bool canSeal() const noexcept { return current >= sealingVersion; }

    /// "protocolVersion" then "oldestProtocolVersion".
    void write(ObjectFields& fields) const;
    /// Both required, 1 to 65535, not clamped; an oldest above the current version fails
    /// naming "oldestProtocolVersion". A pair read this way is always valid.
    static ProtocolVersions read(FieldReader& reader);

    friend constexpr bool operator==(const ProtocolVersions&, const ProtocolVersions&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::ProtocolVersions> {
    std::size_t operator()(const ov::wire::ProtocolVersions& v) const noexcept {
        return std::hash<std::uint32_t>{}((std::uint32_t{v.current} << 16) | v.oldestUnderstood);
    }
};
