#include "presentation/quit/QuitOrigin.h"

#include <array>

namespace ov::presentation {

namespace {

constexpr std::array logOutReasons{fourCharCode("logo"), fourCharCode("rlgo")};
constexpr std::array restartReasons{fourCharCode("rrst"), fourCharCode("rest")};
constexpr std::array shutDownReasons{fourCharCode("rsdn"), fourCharCode("shut")};

template <std::size_t N>
constexpr bool among(const std::array<std::uint32_t, N>& set, std::uint32_t code) {
    for (const auto entry : set) {
        if (entry == code) {
            return true;
        }
    }
    return false;
}

} // namespace

SessionEndCause sessionEnding(QuitOrigin origin) noexcept {
    switch (origin) {
    case QuitOrigin::logOut: return SessionEndCause::signingOut;
    case QuitOrigin::restart: return SessionEndCause::restarting;
    default: return SessionEndCause::appQuit;
    }
}

QuitOrigin originOfQuitReason(std::optional<std::uint32_t> reason) noexcept {
    if (!reason) {
        return QuitOrigin::user;
    }
    if (among(logOutReasons, *reason)) {
        return QuitOrigin::logOut;
    }
    if (among(restartReasons, *reason)) {
        return QuitOrigin::restart;
    }
    if (among(shutDownReasons, *reason)) {
        return QuitOrigin::system;
    }
    return QuitOrigin::user;
}

} // namespace ov::presentation
