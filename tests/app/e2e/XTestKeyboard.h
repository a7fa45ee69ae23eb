#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace ov::e2e {

/// X key symbols the tests press (values from the X protocol's keysym table).
inline constexpr unsigned long returnKeysym = 0xff0d;
inline constexpr unsigned long spaceKeysym = 0x0020;
inline constexpr unsigned long escapeKeysym = 0xff1b;
inline constexpr unsigned long leftControlKeysym = 0xffe3;
inline constexpr unsigned long wKeysym = 0x0077;
inline constexpr unsigned long leftAltKeysym = 0xffe9;
inline constexpr unsigned long f4Keysym = 0xffc1;

/// Presses and releases the key through XTest on `display`, as a person's key arrives: the window
/// with the keyboard focus gets it. False when the display cannot be opened.
bool pressKeyWithXTest(const std::string& display, unsigned long keysym);
/// Holds the keys down in order, then lets them go in reverse (a modifier, then its key).
bool pressChordWithXTest(const std::string& display, std::initializer_list<unsigned long> keysyms);
/// Presses (`down`) or lets go the keys in order, each its own step 100 ms after the last, as a
/// person's fingers do: a chord held across other steps of a test. False when the display cannot be
/// opened.
bool stepKeysWithXTest(const std::string& display, std::initializer_list<unsigned long> keysyms, bool down);

} // namespace ov::e2e
