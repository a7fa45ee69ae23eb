#pragma once

#include <string>

namespace ov::ui::xtest {

/// X key symbols the tests press (their values from the X protocol's keysym table).
inline constexpr unsigned long returnKey = 0xff0d;
inline constexpr unsigned long spaceKey = 0x0020;

/// Presses and releases the key through XTest on `display`, as a person's key arrives; false when
/// the display cannot be opened.
bool pressKey(const std::string& display, unsigned long keysym);

} // namespace ov::ui::xtest
