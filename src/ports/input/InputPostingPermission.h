#pragma once

#include "core/session/Permissions.h"

#include <asio/awaitable.hpp>

namespace ov {

/// The permission that posting input on this machine's desktop needs.
class InputPostingPermission {
public:
    virtual ~InputPostingPermission() = default;
    /// Whether it is held now.
    virtual asio::awaitable<AccessibilityPermission> permission() = 0;
    /// Asks the system, which may prompt; read the answer again with `permission`.
    virtual asio::awaitable<void> requestPermission() = 0;
};

} // namespace ov
