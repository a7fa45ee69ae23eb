#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace ov {

/// What a browse knows about the local network.
enum class DNSServiceBrowseState : std::uint8_t {
    searching,
    /// The local network answers.
    allowed,
    /// The local-network permission is refused.
    denied,
    /// The browse failed for another reason and waits for its restart.
    unavailable,
};

template <> struct EnumTokens<DNSServiceBrowseState> {
    static constexpr std::array<std::string_view, 4> tokens{"searching", "allowed", "denied",
                                                            "unavailable"};
};

} // namespace ov

template <>
struct std::hash<ov::DNSServiceBrowseState> : ov::TokenHash<ov::DNSServiceBrowseState> {};
