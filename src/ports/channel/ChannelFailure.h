#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace ov {

/// Why a byte channel failed, with the system's text for the log.
struct ChannelFailure {
    enum class Cause { refused, endedByPeer, other };

    Cause cause = Cause::other;
    std::string logText;

    /// Maps a POSIX error number by its symbol: EPIPE and ECONNRESET are the peer's end,
    /// ECONNREFUSED a refusal, everything else `other`. The log text is the system's text.
    static ChannelFailure fromPosixError(int errorNumber);
    /// The same for an error code: system and generic errors map as POSIX errors; an error of any
    /// other category is `other`, described by its category and message.
    static ChannelFailure fromErrorCode(const std::error_code& error);

    friend bool operator==(const ChannelFailure&, const ChannelFailure&) = default;
};

template <>
struct EnumTokens<ChannelFailure::Cause> {
    static constexpr std::array<std::string_view, 3> tokens{"refused", "endedByPeer", "other"};
};

} // namespace ov

template <>
struct std::hash<ov::ChannelFailure> {
    std::size_t operator()(const ov::ChannelFailure& failure) const noexcept {
        return std::hash<std::string>{}(failure.logText) * 31U + static_cast<std::size_t>(failure.cause);
    }
};
