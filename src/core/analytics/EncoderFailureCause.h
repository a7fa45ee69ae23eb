#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <string_view>

namespace ov {

/// Why a picture encoder could not be had, as product analytics counts it.
enum class EncoderFailureCause { noHardware, busy, rejected };

template <> struct EnumTokens<EncoderFailureCause> {
    static constexpr std::array<std::string_view, 3> tokens{"noHardware", "busy", "rejected"};
};

/// Only a missing hardware encoder is final; a busy or rejecting encoder may work next time.
constexpr bool isDefinitive(EncoderFailureCause cause) noexcept {
    return cause == EncoderFailureCause::noHardware;
}

} // namespace ov

template <> struct std::hash<ov::EncoderFailureCause> : ov::TokenHash<ov::EncoderFailureCause> {};
