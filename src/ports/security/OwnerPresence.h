#pragma once

#include "core/common/EnumTokens.h"
#include "core/session/RemoteDeviceSettings.h"

#include <asio/awaitable.hpp>

#include <string>

namespace ov {

/// The answer of an owner-presence check.
enum class OwnerPresenceResult {
    confirmed,  // proved now, or a confirmation within its reuse window covers the request
    cancelled,  // cancelled, failed or refused for any reason but a missing lock
    noLock,     // no passcode is set, or the biometry asked for is not available
};

template <>
struct EnumTokens<OwnerPresenceResult> {
    static constexpr std::array<std::string_view, 3> tokens{"confirmed", "cancelled", "noLock"};
};

/// Asks this machine's owner to prove presence. Never fails: a refusal is an answer.
class OwnerPresenceCheck {
public:
    virtual ~OwnerPresenceCheck() = default;
    /// How the owner would prove presence right now; `noLock` when no passcode is set.
    virtual OwnerPresenceMethod method() const = 0;
    /// A confirmation still within the reuse window is answered `confirmed` without a prompt;
    /// concurrent requests may share one prompt.
    virtual asio::awaitable<OwnerPresenceResult> confirm(std::string reason) = 0;
};

class OwnerPresenceTrust {
public:
    virtual ~OwnerPresenceTrust() = default;
    /// Forgets any confirmation within its reuse window, so the next `confirm` asks again.
    virtual asio::awaitable<void> endTrust() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::OwnerPresenceResult> : ov::TokenHash<ov::OwnerPresenceResult> {};
