#pragma once

#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace ov {

/// A marker type naming one kind of fixed-length byte identifier.
template <class Kind>
concept RemoteBytesKind = requires {
    { Kind::byteCount } -> std::convertible_to<std::size_t>;
    { Kind::isSecret } -> std::convertible_to<bool>;
};

namespace RemoteBytesKinds {
struct Computer {
    static constexpr std::size_t byteCount = 16;
    static constexpr bool isSecret = false;
};
struct Pairing {
    static constexpr std::size_t byteCount = 8;
    static constexpr bool isSecret = false;
};
struct Handle {
    static constexpr std::size_t byteCount = 16;
    static constexpr bool isSecret = false;
};
} // namespace RemoteBytesKinds

namespace detail {
std::string hexEncoded(std::span<const std::uint8_t> bytes);
void writeRemoteBytes(nlohmann::json& json, std::span<const std::uint8_t> bytes);
/// The stored bytes; a data-corrupted error "not <count> bytes" when their number differs.
std::vector<std::uint8_t> readRemoteBytes(const nlohmann::json& json, std::size_t count);
} // namespace detail

/// A fixed-length byte identifier (a computer, a pairing, a handle, a key). It can only hold
/// exactly `Kind::byteCount` bytes, and a secret kind never prints its bytes.
template <RemoteBytesKind Kind>
class RemoteBytes {
public:
    static constexpr std::size_t byteCount = Kind::byteCount;

    /// The bytes in order; none unless there are exactly `byteCount` of them.
    static std::optional<RemoteBytes> fromBytes(std::span<const std::uint8_t> bytes) {
        if (bytes.size() != byteCount) {
            return std::nullopt;
        }
        RemoteBytes value;
        std::copy(bytes.begin(), bytes.end(), value.bytes_.begin());
        return value;
    }

    const std::array<std::uint8_t, byteCount>& bytes() const noexcept { return bytes_; }

    /// Two lower-case hexadecimal digits a byte, no separators.
    std::string hexEncoded() const { return detail::hexEncoded(bytes_); }
    /// "<secret>" for a secret kind, otherwise the hexadecimal digits.
    std::string debugDescription() const { return Kind::isSecret ? std::string("<secret>") : hexEncoded(); }

    friend bool operator==(const RemoteBytes&, const RemoteBytes&) = default;
    friend std::ostream& operator<<(std::ostream& out, const RemoteBytes& value) {
        return out << value.debugDescription();
    }

    /// Stored as one data value (Base64 text).
    friend void to_json(nlohmann::json& json, const RemoteBytes& value) { detail::writeRemoteBytes(json, value.bytes_); }
    friend void from_json(const nlohmann::json& json, RemoteBytes& value) {
        const std::vector<std::uint8_t> bytes = detail::readRemoteBytes(json, byteCount);
        std::copy(bytes.begin(), bytes.end(), value.bytes_.begin());
    }

private:
    std::array<std::uint8_t, byteCount> bytes_{};
};

using RemoteComputerBytes = RemoteBytes<RemoteBytesKinds::Computer>;
using RemotePairingBytes = RemoteBytes<RemoteBytesKinds::Pairing>;
using RemoteHandleBytes = RemoteBytes<RemoteBytesKinds::Handle>;

} // namespace ov

template <class Kind>
struct std::hash<ov::RemoteBytes<Kind>> {
    std::size_t operator()(const ov::RemoteBytes<Kind>& value) const noexcept {
        std::size_t seed = 0;
        ov::hashRange(seed, value.bytes());
        return seed;
    }
};
