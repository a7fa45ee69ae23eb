/*
 * Checks the two lookups of KeyCodeTable, both of which give an optional USB HID keyboard usage.
 * X11 key codes stand for a physical key whatever the layout, while Qt keys stand for a meaning
 * and are the fallback when there is no scan code. Two tests compare hand-written rows, and one
 * sweeps the code range for duplicates.
 */
#include "ui/input/KeyCodeTable.h"

#include <Qt>

#include <gtest/gtest.h>

#include <map>

namespace ov::ui::key_code_table_test {
namespace {

TEST(KeyCodeTableTest, X11KeyCodesNameThePhysicalKey) {
    struct Row {
        std::uint32_t keyCode;
        // Empty means that the table must know no key for this code. The name beside it is used
        // only in failure messages.
        std::optional<std::uint16_t> usage;
        const char* key;
    };
    // X11 codes are the kernel's key codes plus 8: 38 for "a" is 30 + 8. That is why 7 lies below
    // the offset and 92 is the unused code 84.
    const Row rows[] = {
        {38, 0x04, "a"},          {56, 0x05, "b"},        {24, 0x14, "q"},          {52, 0x1D, "z"},
        {10, 0x1E, "1"},          {19, 0x27, "0"},        {36, 0x28, "Return"},     {9, 0x29, "Escape"},
        {22, 0x2A, "BackSpace"},  {23, 0x2B, "Tab"},      {65, 0x2C, "space"},      {20, 0x2D, "minus"},
        {49, 0x35, "grave"},      {61, 0x38, "slash"},    {66, 0x39, "Caps_Lock"},  {67, 0x3A, "F1"},
        {96, 0x45, "F12"},        {191, 0x68, "F13"},     {202, 0x73, "F24"},       {119, 0x4C, "Delete"},
        {110, 0x4A, "Home"},      {115, 0x4D, "End"},     {112, 0x4B, "Prior"},     {117, 0x4E, "Next"},
        {114, 0x4F, "Right"},     {113, 0x50, "Left"},    {116, 0x51, "Down"},      {111, 0x52, "Up"},
        {104, 0x58, "KP_Enter"},  {90, 0x62, "KP_0"},     {94, 0x64, "less (102nd)"}, {135, 0x65, "Menu"},
        {37, 0xE0, "Control_L"},  {50, 0xE1, "Shift_L"},  {64, 0xE2, "Alt_L"},      {133, 0xE3, "Super_L"},
        {105, 0xE4, "Control_R"}, {62, 0xE5, "Shift_R"},  {108, 0xE6, "ISO_Level3_Shift"}, {134, 0xE7, "Super_R"},
        {0, std::nullopt, "no code"}, {7, std::nullopt, "below the offset"}, {92, std::nullopt, "unused code 84"},
        {264, std::nullopt, "past the table"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto usage = KeyCodeTable::fromX11KeyCode(row.keyCode);
        // Asserted, so the dereference of the expected usage below is reached only when both sides
        // hold a value.
        ASSERT_EQ(usage.has_value(), row.usage.has_value());
        if (usage) {
            EXPECT_EQ(usage->rawValue, *row.usage);
        }
    }
}

TEST(KeyCodeTableTest, NoTwoKeyCodesNameTheSameKey) {
    std::map<std::uint16_t, std::uint32_t> seen;
    // Runs past the end of the table, so codes beyond it are looked up too.
    for (std::uint32_t code = 0; code < 300; ++code) {
        if (const auto usage = KeyCodeTable::fromX11KeyCode(code)) {
            // emplace keeps the first entry when the usage is already there, so the message can
            // name both codes.
            const auto [at, fresh] = seen.emplace(usage->rawValue, code);
            EXPECT_TRUE(fresh) << "key codes " << at->second << " and " << code << " both give usage " << usage->rawValue;
        }
    }
    // Keeps the test from passing on a nearly empty table, which would have no duplicates either.
    EXPECT_GE(seen.size(), 120U) << "every key of a full keyboard is known";
}

TEST(KeyCodeTableTest, QtKeysWithoutAScanCodeFallBackToTheUSLayout) {
    struct Row {
        int key;
        std::optional<std::uint16_t> usage;
        const char* name;
    };
    // Several Qt keys may share a usage: "!" and "1" both give 0x1E, as they sit on one US key.
    // Control, Meta and Alt carry no side and give the left key, and "é" is on no US key, so it
    // gives nothing.
    const Row rows[] = {
        {Qt::Key_A, 0x04, "A"},           {Qt::Key_Z, 0x1D, "Z"},           {Qt::Key_1, 0x1E, "1"},
        {Qt::Key_0, 0x27, "0"},           {Qt::Key_Exclam, 0x1E, "!"},      {Qt::Key_Comma, 0x36, ","},
        {Qt::Key_Return, 0x28, "Return"}, {Qt::Key_Enter, 0x58, "Enter"},   {Qt::Key_Space, 0x2C, "Space"},
        {Qt::Key_F1, 0x3A, "F1"},         {Qt::Key_F12, 0x45, "F12"},       {Qt::Key_F13, 0x68, "F13"},
        {Qt::Key_F24, 0x73, "F24"},       {Qt::Key_Control, 0xE0, "Control"}, {Qt::Key_Meta, 0xE3, "Meta"},
        {Qt::Key_Alt, 0xE2, "Alt"},       {Qt::Key_Left, 0x50, "Left"},     {Qt::Key_unknown, std::nullopt, "unknown"},
        {Qt::Key_Eacute, std::nullopt, "é"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto usage = KeyCodeTable::fromQtKey(row.key);
        ASSERT_EQ(usage.has_value(), row.usage.has_value());
        if (usage) {
            EXPECT_EQ(usage->rawValue, *row.usage);
        }
    }
}

} // namespace
} // namespace ov::ui::key_code_table_test
