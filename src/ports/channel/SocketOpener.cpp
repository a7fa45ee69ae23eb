/*
 * Turns a failed socket call into an error value, and tells from such errors whether IPv6 itself
 * is absent.
 */
#include "ports/channel/SocketOpener.h"

#include <sys/socket.h>

#include <cerrno>

namespace ov {

std::expected<int, std::error_code> openSystemSocket(int family, int type, int protocol) {
    const int descriptor = ::socket(family, type, protocol);
    if (descriptor < 0) {
        // errno is read directly after the failed call, before any other call can overwrite it.
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    return descriptor;
}

bool saysIPv6IsMissing(const std::error_code& error) noexcept {
    // The same number means something else in another category, so only errno-valued categories go
    // on to the switch.
    if (error.category() != std::system_category() && error.category() != std::generic_category()) {
        return false;
    }
    switch (error.value()) {
        case EAFNOSUPPORT:
        case EPROTONOSUPPORT:
        case EADDRNOTAVAIL:
            return true;
        default:
            return false;
    }
}

} // namespace ov
