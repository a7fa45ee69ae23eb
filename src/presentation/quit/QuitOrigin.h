#pragma once

#include "core/session/SessionEndCause.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ov::presentation {

/// Who asked the program to quit, and the cause the sessions are ended with for it.
enum class QuitOrigin { user, system, logOut, restart, updater, systemSettings };

/// A quit reason as a four-character code: the four ASCII characters packed big-endian.
constexpr std::uint32_t fourCharCode(std::string_view code) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | (i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0u);
    }
    return value;
}

/// `signingOut` for a log-out, `restarting` for a restart, `appQuit` for everything else.
SessionEndCause sessionEnding(QuitOrigin origin) noexcept;

/// The origin a quit reason stands for: log-out, restart and shut-down reasons give their origin;
/// no reason, or any other, gives `user`.
QuitOrigin originOfQuitReason(std::optional<std::uint32_t> reason) noexcept;

} // namespace ov::presentation
