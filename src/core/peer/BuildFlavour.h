/*
 * Sorts a build into release or development by asking its version, and gives each case a text
 * token.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/peer/AppVersion.h"

#include <nlohmann/json_fwd.hpp>

namespace ov {

enum class BuildFlavour { release, development };

template <>
struct EnumTokens<BuildFlavour> {
    // In the order of the enumerators: release, then development.
    static constexpr std::array<std::string_view, 2> tokens{"release", "development"};
};

inline BuildFlavour buildFlavour(const AppVersion& version) noexcept {
    return version.isDevelopmentBuild() ? BuildFlavour::development : BuildFlavour::release;
}

OV_DECLARE_STORED_ENUM(BuildFlavour);

} // namespace ov
