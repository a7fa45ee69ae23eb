/*
 * Names two processor architectures and gives each a text token, listed in the same order as the
 * enumerators.
 */
#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

enum class ProcessorArchitecture { appleSilicon, intel };

template <>
struct EnumTokens<ProcessorArchitecture> {
    static constexpr std::array<std::string_view, 2> tokens{"appleSilicon", "intel"};
};

OV_DECLARE_STORED_ENUM(ProcessorArchitecture);

} // namespace ov
