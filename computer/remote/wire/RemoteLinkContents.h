#pragma once

#include "core/identity/Uuid.h"
#include "wire/control/WireDescriptions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

/// A name as the remote-device link carries it: one length byte, then 1 to 96 bytes of UTF-8.
namespace RemoteLinkName {
inline constexpr std::size_t maximumBytes = 96;
/// Throws `invalidRemoteLink(name)` unless the text has 1 to 96 UTF-8 bytes.
void check(std::string_view name);
std::vector<std::uint8_t> encoded(std::string_view name);
/// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes) noexcept;
}  // namespace RemoteLinkName

enum class RemoteLinkPlatform : std::uint8_t { mac = 1, windows = 2 };

struct RemoteLinkComputerIntroduction {
    RemoteLinkPlatform platform = RemoteLinkPlatform::mac;
    std::string name;

    /// Throws `invalidRemoteLink(name)` for a name outside 1 to 96 UTF-8 bytes.
    static RemoteLinkComputerIntroduction make(RemoteLinkPlatform platform, std::string name);
    bool operator==(const RemoteLinkComputerIntroduction&) const = default;
};

struct RemoteLinkDeviceIntroduction {
    std::array<std::uint8_t, 32> identityKey{};
    Uuid installation;
    WireDeviceKind kind = WireDeviceKind::iPad;
    std::string name;

    /// Throws `invalidRemoteLink(fieldLength)` for a key that is not 32 bytes, `name` for a bad name.
    static RemoteLinkDeviceIntroduction make(std::span<const std::uint8_t> identityKey, Uuid installation,
                                             WireDeviceKind kind, std::string name);
    bool operator==(const RemoteLinkDeviceIntroduction&) const = default;
};

/// The plaintext sealed inside a response: the computer's signature and, while pairing, its
/// introduction. Read exactly as the initiation announced: with an introduction when pairing.
struct RemoteLinkResponseContent {
    std::array<std::uint8_t, 64> signature{};
    std::optional<RemoteLinkComputerIntroduction> introduction;

    static RemoteLinkResponseContent make(std::span<const std::uint8_t> signature,
                                          std::optional<RemoteLinkComputerIntroduction> introduction);
    static RemoteLinkResponseContent decode(std::span<const std::uint8_t> plaintext, bool isPairing);
    std::vector<std::uint8_t> encoded() const;
    bool operator==(const RemoteLinkResponseContent&) const = default;
};

/// The plaintext sealed inside a finish: the device's signature and, while pairing, its introduction.
struct RemoteLinkFinishContent {
    std::array<std::uint8_t, 64> signature{};
    std::optional<RemoteLinkDeviceIntroduction> introduction;

    static RemoteLinkFinishContent make(std::span<const std::uint8_t> signature,
                                        std::optional<RemoteLinkDeviceIntroduction> introduction);
    static RemoteLinkFinishContent decode(std::span<const std::uint8_t> plaintext, bool isPairing);
    std::vector<std::uint8_t> encoded() const;
    bool operator==(const RemoteLinkFinishContent&) const = default;
};

}  // namespace ov::wire
