#pragma once

#include "core/concurrency/Actor.h"
#include "core/session/Permissions.h"
#include "ports/input/InputPostingPermission.h"
#include "ports/system/SystemPorts.h"

namespace ov {

/// Whether this program may post keyboard and mouse input on the desktop, which desktop control
/// needs: read through the input-posting permission, asked of the system once, and after that
/// answered by opening the desktop's accessibility settings, where the person changes it.
///
/// Threads: an actor; `hasRequested` lives on its strand.
class AccessibilityTrust final : public Actor {
public:
    /// `permission` and `systemSettings` are the role's ports and outlive this.
    AccessibilityTrust(const asio::any_io_executor& executor, InputPostingPermission& permission,
                       SystemSettingsOpener& systemSettings)
        : Actor(executor), permission_(permission), systemSettings_(systemSettings) {}

    asio::awaitable<AccessibilityPermission> read() {
        return onStrand([this]() -> asio::awaitable<AccessibilityPermission> { co_return co_await permission_.permission(); });
    }

    /// The first call asks the system; every later one opens the accessibility settings.
    asio::awaitable<void> request() {
        return onStrand([this]() -> asio::awaitable<void> {
            if (!hasRequested_) {
                hasRequested_ = true;
                co_await permission_.requestPermission();
            } else {
                co_await systemSettings_.open(SystemSettingsPane::accessibilityPrivacy);
            }
        });
    }

private:
    InputPostingPermission& permission_;
    SystemSettingsOpener& systemSettings_;
    bool hasRequested_ = false;
};

} // namespace ov
