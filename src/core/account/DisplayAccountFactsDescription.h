#pragma once

#include "core/account/DisplayAccountFacts.h"

#include <string>

namespace ov {

/// The facts as one log line of thirteen items ("disk encryption off, administrator yes, ...").
std::string logDescription(const DisplayAccountFacts& facts);

} // namespace ov
