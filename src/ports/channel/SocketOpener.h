#pragma once

#include <expected>
#include <functional>
#include <system_error>

namespace ov {

/// Makes the sockets this machine listens on, as socket(2) does: a descriptor the caller owns, or
/// the system's refusal. The system's own by default; a test puts in its place a machine that
/// refuses a family, as a kernel built or booted without IPv6 refuses AF_INET6.
using SocketOpener = std::function<std::expected<int, std::error_code>(int family, int type, int protocol)>;

/// socket(2) itself.
std::expected<int, std::error_code> openSystemSocket(int family, int type, int protocol);

/// Whether `error`, from making or binding an IPv6 socket, says that this machine has no IPv6 to
/// listen on (the family is not supported, or no IPv6 address can be bound), rather than that the
/// port or the descriptors ran out.
bool saysIPv6IsMissing(const std::error_code& error) noexcept;

} // namespace ov
