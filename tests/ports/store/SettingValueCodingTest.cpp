/*
 * Checks how typed settings become stored values and how they are read back: storedValue() and
 * decode() both answer with nothing when a value does not fit. It also checks the short type names
 * that settingTypeName() gives.
 */
#include "core/logging/LogVerbosity.h"
#include "ports/store/SettingsStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::setting_value_coding_test {
namespace {

TEST(SettingValueCoding, TypedValuesTakeTheStoredFormOfTheirCoding) {
    using settingValueCoding::storedValue;
    EXPECT_EQ(storedValue(true), StoredSettingValue::flag(true));
    EXPECT_EQ(storedValue(std::int64_t{-3}), StoredSettingValue::integer(-3));
    EXPECT_EQ(storedValue(0.5), StoredSettingValue::number(0.5));
    EXPECT_EQ(storedValue(2.0), StoredSettingValue::integer(2)) << "a whole number is stored as an integer";
    EXPECT_EQ(storedValue(std::string("x")), StoredSettingValue::text("x"));
    EXPECT_EQ(storedValue(LogVerbosity::detailed), StoredSettingValue::text("detailed"));
    EXPECT_EQ(storedValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(storedValue(std::vector<double>{1.5, std::numeric_limits<double>::infinity()}), std::nullopt)
        << "one unstorable element refuses the whole value";
}

TEST(SettingValueCoding, ReadingIsStrictAboutKinds) {
    using settingValueCoding::decode;
    // The one change of kind accepted here. It is needed because storedValue(2.0) gives an
    // integer, which must still read as a double.
    EXPECT_EQ(decode<double>(StoredSettingValue::integer(2)), 2.0);
    // Flags and integers stay apart in both directions, even for 1 and true.
    EXPECT_EQ(decode<std::int64_t>(StoredSettingValue::flag(true)), std::nullopt);
    EXPECT_EQ(decode<bool>(StoredSettingValue::integer(1)), std::nullopt);
    // A fraction is refused, not cut down to 2.
    EXPECT_EQ(decode<std::int64_t>(StoredSettingValue::number(2.5)), std::nullopt);
    // Case names must match exactly, capitals included.
    EXPECT_EQ(decode<LogVerbosity>(StoredSettingValue::text("Debug")), std::nullopt);
    EXPECT_EQ(decode<LogVerbosity>(StoredSettingValue::text("debug")), LogVerbosity::debug);
}

TEST(SettingValueCoding, TypeNamesAreUnqualified) {
    EXPECT_EQ(settingTypeName<bool>(), "Bool");
    EXPECT_EQ(settingTypeName<std::int64_t>(), "Int");
    EXPECT_EQ(settingTypeName<LogVerbosity>(), "LogVerbosity");
}

} // namespace
} // namespace ov::setting_value_coding_test
