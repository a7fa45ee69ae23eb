#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sd_bus;

namespace ov {

/// A call on a system service's bus that takes longer than this is taken as the service not answering.
inline constexpr std::uint64_t busCallTimeoutMicroseconds = 2'000'000;

/// The bus a connection goes to when no address is given.
enum class DefaultBus { system, session };

/// Connects to the D-Bus at `address` (a bus address, as tests and sandboxes give one) as a bus
/// client, or without one to the default bus. Every method call on the connection ends by
/// `busCallTimeoutMicroseconds`. Returns sd-bus's status: negative errno on failure, when `*bus`
/// may still hold a connection to release.
int openBus(const std::optional<std::string>& address, DefaultBus fallback, sd_bus** bus);

} // namespace ov
