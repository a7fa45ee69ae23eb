#pragma once

#include "core/identity/Identifier.h"

#include <fmt/format.h>

namespace ov::presentation::testing {

/// A fixed installation identifier per small number.
inline InstallationID installation(int n) {
    return *InstallationID::fromString(fmt::format("00000000-0000-4000-8000-{:012}", n));
}

} // namespace ov::presentation::testing
