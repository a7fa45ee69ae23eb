#pragma once

#include <string>

namespace ov {

/// The shortest decimal text that reads back to the same double; whole values keep one decimal
/// place ("2.0"). Shared by every description of a measured quantity.
std::string shortestDecimalText(double value);

} // namespace ov
