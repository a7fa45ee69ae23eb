#pragma once

#include "core/common/EnumTokens.h"

namespace ov {

/// How far the uncompressed stream is known to work on a link to a display.
enum class RawQualification {
    unconfirmed,
    confirmed,
    confirmedBelowRawRate,
    measuredBelowRawRate,
    failedInSession,
    failedWithDisplay,
};

template <>
struct EnumTokens<RawQualification> {
    static constexpr std::array<std::string_view, 6> tokens{"unconfirmed",          "confirmed",
                                                            "confirmedBelowRawRate", "measuredBelowRawRate",
                                                            "failedInSession",       "failedWithDisplay"};
};

constexpr bool isConfirmed(RawQualification qualification) noexcept {
    return qualification == RawQualification::confirmed || qualification == RawQualification::confirmedBelowRawRate;
}

OV_DECLARE_STORED_ENUM(RawQualification);

} // namespace ov
