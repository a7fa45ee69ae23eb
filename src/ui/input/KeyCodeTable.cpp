/*
 * Turns keyboard codes into USB HID usages by two routes. X11 key codes index a table that is
 * filled at compile time from a list of pairs. Qt key values go through a list of named keys, then
 * arithmetic for the function keys, then `KeyUsage::typing` for printable ones.
 * `QtKeyboardMouseCapture::keyOf` tries the first route and falls back to the second when the scan
 * code is 0 or has no usage.
 */
#include "ui/input/KeyCodeTable.h"

#include <Qt>

#include <array>
#include <string>
#include <utility>

namespace ov::ui {

namespace {

/// The kernel's evdev key codes and the HID usage of the same key. X11 and Wayland number keys
/// by these codes (X11 adds 8); keys without a usage on the keyboard page are left out.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 132> evdevUsages{{
    {1, 0x29},   {2, 0x1E},   {3, 0x1F},   {4, 0x20},   {5, 0x21},   {6, 0x22},   {7, 0x23},   {8, 0x24},
    {9, 0x25},   {10, 0x26},  {11, 0x27},  {12, 0x2D},  {13, 0x2E},  {14, 0x2A},  {15, 0x2B},  {16, 0x14},
    {17, 0x1A},  {18, 0x08},  {19, 0x15},  {20, 0x17},  {21, 0x1C},  {22, 0x18},  {23, 0x0C},  {24, 0x12},
    {25, 0x13},  {26, 0x2F},  {27, 0x30},  {28, 0x28},  {29, 0xE0},  {30, 0x04},  {31, 0x16},  {32, 0x07},
    {33, 0x09},  {34, 0x0A},  {35, 0x0B},  {36, 0x0D},  {37, 0x0E},  {38, 0x0F},  {39, 0x33},  {40, 0x34},
    {41, 0x35},  {42, 0xE1},  {43, 0x31},  {44, 0x1D},  {45, 0x1B},  {46, 0x06},  {47, 0x19},  {48, 0x05},
    {49, 0x11},  {50, 0x10},  {51, 0x36},  {52, 0x37},  {53, 0x38},  {54, 0xE5},  {55, 0x55},  {56, 0xE2},
    {57, 0x2C},  {58, 0x39},  {59, 0x3A},  {60, 0x3B},  {61, 0x3C},  {62, 0x3D},  {63, 0x3E},  {64, 0x3F},
    {65, 0x40},  {66, 0x41},  {67, 0x42},  {68, 0x43},  {69, 0x53},  {70, 0x47},  {71, 0x5F},  {72, 0x60},
    {73, 0x61},  {74, 0x56},  {75, 0x5C},  {76, 0x5D},  {77, 0x5E},  {78, 0x57},  {79, 0x59},  {80, 0x5A},
    {81, 0x5B},  {82, 0x62},  {83, 0x63},  {85, 0x94},  {86, 0x64},  {87, 0x44},  {88, 0x45},  {89, 0x87},
    {92, 0x8A},  {93, 0x88},  {94, 0x8B},  {95, 0x8C},  {96, 0x58},  {97, 0xE4},  {98, 0x54},  {99, 0x46},
    {100, 0xE6}, {102, 0x4A}, {103, 0x52}, {104, 0x4B}, {105, 0x50}, {106, 0x4F}, {107, 0x4D}, {108, 0x51},
    {109, 0x4E}, {110, 0x49}, {111, 0x4C}, {113, 0x7F}, {114, 0x81}, {115, 0x80}, {116, 0x66}, {117, 0x67},
    {119, 0x48}, {121, 0x85}, {122, 0x90}, {123, 0x91}, {124, 0x89}, {125, 0xE3}, {126, 0xE7}, {127, 0x65},
    {183, 0x68}, {184, 0x69}, {185, 0x6A}, {186, 0x6B}, {187, 0x6C}, {188, 0x6D}, {189, 0x6E},
    {190, 0x6F}, {191, 0x70}, {192, 0x71}, {193, 0x72}, {194, 0x73},
}};

/// X11 adds this to every evdev code.
constexpr std::uint32_t x11Offset = 8;

/// The usage of each evdev code below 256, zero where none; built once at compile time.
constexpr std::array<std::uint16_t, 256> byEvdevCode = [] {
    std::array<std::uint16_t, 256> table{};
    for (const auto& [code, usage] : evdevUsages) {
        // If a code were listed twice, the later pair would win; one of 256 or more would stop the
        // build, since this runs in a constant expression.
        table[code] = usage;
    }
    return table;
}();

/// Named Qt keys without a character of their own.
constexpr std::array<std::pair<int, std::uint16_t>, 34> namedKeys{{
    {Qt::Key_Escape, 0x29},    {Qt::Key_Tab, 0x2B},        {Qt::Key_Backtab, 0x2B},   {Qt::Key_Backspace, 0x2A},
    {Qt::Key_Return, 0x28},    {Qt::Key_Enter, 0x58},      {Qt::Key_Insert, 0x49},    {Qt::Key_Delete, 0x4C},
    {Qt::Key_Pause, 0x48},     {Qt::Key_Print, 0x46},      {Qt::Key_Home, 0x4A},      {Qt::Key_End, 0x4D},
    {Qt::Key_Left, 0x50},      {Qt::Key_Up, 0x52},         {Qt::Key_Right, 0x4F},     {Qt::Key_Down, 0x51},
    {Qt::Key_PageUp, 0x4B},    {Qt::Key_PageDown, 0x4E},   {Qt::Key_Shift, 0xE1},     {Qt::Key_Control, 0xE0},
    {Qt::Key_Meta, 0xE3},      {Qt::Key_Alt, 0xE2},        {Qt::Key_AltGr, 0xE6},     {Qt::Key_CapsLock, 0x39},
    {Qt::Key_NumLock, 0x53},   {Qt::Key_ScrollLock, 0x47}, {Qt::Key_Super_L, 0xE3},   {Qt::Key_Super_R, 0xE7},
    {Qt::Key_Menu, 0x65},      {Qt::Key_VolumeDown, 0x81}, {Qt::Key_VolumeUp, 0x80},  {Qt::Key_VolumeMute, 0x7F},
    {Qt::Key_PowerOff, 0x66},  {Qt::Key_Space, 0x2C},
}};

} // namespace

std::optional<KeyUsage> KeyCodeTable::fromX11KeyCode(std::uint32_t keyCode) noexcept {
    // Codes 8 to 263 pass. The lower bound is tested first because the subtraction is unsigned and
    // would wrap below 8.
    if (keyCode < x11Offset || keyCode - x11Offset >= byEvdevCode.size()) {
        return std::nullopt;
    }
    // Key code 38 becomes evdev code 30 and so usage 0x04; key code 8 becomes 0, which has no
    // pair.
    const std::uint16_t usage = byEvdevCode[keyCode - x11Offset];
    // Zero can mean none because gaps such as evdev code 84 were left at 0 and no listed pair has
    // usage 0.
    return usage == 0 ? std::nullopt : std::optional(KeyUsage(usage));
}

std::optional<KeyUsage> KeyCodeTable::fromQtKey(int key) {
    // A Qt value does not tell left from right: Shift gives 0xE1, as evdev code 42 does, and not
    // the 0xE5 of code 54. Space must be found here, as the printable range below starts after it.
    for (const auto& [named, usage] : namedKeys) {
        if (named == key) {
            return KeyUsage(usage);
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        const int number = key - Qt::Key_F1 + 1;
        // The usages run in two blocks: F1 gives 0x3A and F12 0x45, then F13 gives 0x68 and F24
        // 0x73, the same values as in the evdev list.
        return KeyUsage(static_cast<std::uint16_t>(number <= 12 ? 0x39 + number : 0x68 + number - 13));
    }
    // Qt's values of the printable keys are their ASCII codes (letters in upper case).
    if (key > 0x20 && key < 0x7F) {
        char character = static_cast<char>(key);
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
        // Letters are asked for in lower case, so Qt's 0x41 is looked up as `a`. Only the usage of
        // the answer is kept, and no answer falls through to none.
        if (const auto typing = KeyUsage::typing(std::string(1, character))) {
            return typing->usage;
        }
    }
    return std::nullopt;
}

} // namespace ov::ui
