#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

enum class RemotePairingEnvironment : std::uint8_t { production = 1, sandbox = 2 };

/// What a device needs to pair with a computer: the environment, the computer's remote identifier,
/// its identity key and a pairing secret, 82 bytes in all, handed over as a link whose fragment
/// holds the bytes in Base64URL.
struct RemotePairingPayload {
    static constexpr std::uint8_t version = 1;
    static constexpr std::size_t length = 82;
    static constexpr std::size_t remoteIdentifierLength = 16;
    static constexpr std::size_t secretLength = 32;
    /// The web link both ends share: the product's site, path "/remote", fragment key "p=".
    static constexpr std::string_view linkPrefix = "https://orvane.example/remote#p=";
    static constexpr std::string_view debugLinkPrefix = "orvaneremote-dev://pair#p=";

    RemotePairingEnvironment environment = RemotePairingEnvironment::production;
    std::array<std::uint8_t, 16> remoteIdentifier{};
    std::array<std::uint8_t, 32> identityKey{};
    std::array<std::uint8_t, 32> secret{};

    /// Throws `invalidPairingPayload(length)` with 2 plus the three lengths unless they are 16, 32 and 32.
    static RemotePairingPayload make(RemotePairingEnvironment environment, std::span<const std::uint8_t> remoteIdentifier,
                                     std::span<const std::uint8_t> identityKey, std::span<const std::uint8_t> secret);
    static RemotePairingPayload read(std::span<const std::uint8_t> bytes);
    /// The debug prefix is tried only when `acceptsDebugLink`; any other text is `invalidPairingPayload(link)`.
    static RemotePairingPayload read(std::string_view link, bool acceptsDebugLink);

    std::vector<std::uint8_t> bytes() const;
    std::string link() const;
    std::string debugLink() const;

    bool operator==(const RemotePairingPayload&) const = default;
};

}  // namespace ov::wire
