#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov::camera {

/// The build family a virtual camera of this product belongs to; it selects the identifier prefix.
enum class CameraLinkFlavour : std::uint8_t { release = 0, development = 1 };

struct CameraLinkFlavours {
    static constexpr std::array<CameraLinkFlavour, 2> allCases{CameraLinkFlavour::release, CameraLinkFlavour::development};
    /// None for any other raw value.
    static std::optional<CameraLinkFlavour> fromRawValue(std::uint8_t raw) noexcept;
    static std::string_view legacyIdentifierPrefix(CameraLinkFlavour flavour) noexcept;
};

/// How this product's own virtual cameras are named after the installation that publishes them.
struct CameraIdentifiers {
    /// The identifier begins with the flavour's prefix and is longer than it.
    static bool carriesPrefix(std::string_view identifier, CameraLinkFlavour flavour) noexcept;
    /// The prefix followed by the installation's UUID in upper case.
    static std::string legacyIdentifier(const Uuid& installation, CameraLinkFlavour flavour);
    /// A version-8 UUID made from two FNV-1a hashes of the prefix and the installation's bytes.
    static Uuid deviceIdentifier(const Uuid& installation, CameraLinkFlavour flavour) noexcept;
};

/// Fills the gaps of one camera frame stream: repeats the last frame after two frame intervals
/// without one, black from a second on, and keeps every stamp above the one before. Pure: every
/// instant is the caller's, in nanoseconds of one clock.
struct CameraGapRule {
    static constexpr std::uint64_t blackAfter = 1'000'000'000;

    struct Stamp {
        std::uint64_t presentationTime = 0;
        bool isDiscontinuity = false;
        bool operator==(const Stamp&) const = default;
    };
    struct RepeatLast {
        Stamp stamp;
        bool operator==(const RepeatLast&) const = default;
    };
    struct Black {
        Stamp stamp;
        bool operator==(const Black&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Fill = std::variant<RepeatLast, Black, None>;

    std::uint64_t frameInterval = 1;
    std::uint64_t streamStart = 0;
    std::optional<std::uint64_t> lastLiveArrival;
    std::optional<std::uint64_t> lastStamp;

    /// An interval of 0 is taken as 1 ns.
    CameraGapRule(std::uint64_t frameInterval, std::uint64_t streamStartedAt) noexcept;

    Stamp live(std::uint64_t presentationTime, std::uint64_t at) noexcept;
    Fill tick(std::uint64_t at) noexcept;

    bool operator==(const CameraGapRule&) const = default;
};

} // namespace ov::camera

template <>
struct std::hash<ov::camera::CameraGapRule> {
    std::size_t operator()(const ov::camera::CameraGapRule& r) const noexcept {
        return ov::hashValues(r.frameInterval, r.streamStart, r.lastLiveArrival, r.lastStamp);
    }
};
