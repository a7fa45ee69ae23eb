#pragma once

#include "core/common/EnumTokens.h"
#include "ports/common/PortError.h"

#include <asio/awaitable.hpp>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov {

/// The service configuration of remote access.
struct RemoteConfiguration {
    /// Absolute URLs of the meeting services through which a remote device and a computer meet.
    std::vector<std::string> meet;
    /// The versions of the remote-device datagram link in use.
    std::vector<std::uint8_t> linkVersions;
    bool isRelayOn = false;

    friend bool operator==(const RemoteConfiguration&, const RemoteConfiguration&) = default;
};

/// Keys "meet", "linkVersions", "isRelayOn", all required; other keys are ignored.
void to_json(nlohmann::json& json, const RemoteConfiguration& value);
void from_json(const nlohmann::json& json, RemoteConfiguration& value);

/// No configuration is available.
enum class RemoteConfigurationFailure { unavailable };

template <>
struct EnumTokens<RemoteConfigurationFailure> {
    static constexpr std::array<std::string_view, 1> tokens{"unavailable"};
};

/// The source of the remote-access service configuration. Both operations fail with
/// `PortError<RemoteConfigurationFailure>` when no configuration is available.
class RemoteConfigurationReading {
public:
    virtual ~RemoteConfigurationReading() = default;
    /// The configuration in force.
    virtual asio::awaitable<RemoteConfiguration> configuration() = 0;
    /// Fetches the configuration again rather than answering the one kept.
    virtual asio::awaitable<RemoteConfiguration> refresh() = 0;
};

/// Which deployment of the remote-access services a pairing belongs to.
enum class RemoteEnvironment { production, sandbox };

template <>
struct EnumTokens<RemoteEnvironment> {
    static constexpr std::array<std::string_view, 2> tokens{"production", "sandbox"};
};

OV_DECLARE_STORED_ENUM(RemoteEnvironment);

/// The kinds of the fixed-length secret byte values of remote access: 32 bytes each, never shown.
struct RemoteKeyKinds {
    struct PairingKey {
        static constexpr std::size_t byteCount = 32;
        static constexpr bool isSecret = true;
    };
    struct PairingSecret {
        static constexpr std::size_t byteCount = 32;
        static constexpr bool isSecret = true;
    };
    struct TagKey {
        static constexpr std::size_t byteCount = 32;
        static constexpr bool isSecret = true;
    };
};

} // namespace ov

template <>
struct std::hash<ov::RemoteConfiguration> {
    std::size_t operator()(const ov::RemoteConfiguration& c) const noexcept;
};
template <>
struct std::hash<ov::RemoteEnvironment> : ov::TokenHash<ov::RemoteEnvironment> {};
template <>
struct std::hash<ov::RemoteConfigurationFailure> : ov::TokenHash<ov::RemoteConfigurationFailure> {};
