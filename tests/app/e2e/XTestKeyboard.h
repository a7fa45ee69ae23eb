#pragma once

#include <string>

namespace ov::e2e {

/// X key symbols the tests press (values from the X protocol's keysym table).
inline constexpr unsigned long returnKeysym = 0xff0d;

/// Presses and releases the key through XTest on `display`, as a person's key arrives: the window
/// with the keyboard focus gets it. False when the display cannot be opened.
bool pressKeyWithXTest(const std::string& display, unsigned long keysym);

} // namespace ov::e2e
