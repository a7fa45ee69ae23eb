/*
 * Checks that a date counts seconds from the start of 2001, 978307200 s after the Unix epoch, and
 * is stored in JSON as that bare number.
 */
#include "core/time/WallClockDate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ov::wall_clock_date_test {
namespace {

TEST(WallClockDateTest, ReferenceIsTheFirstOf2001AndStoredAsSeconds) {
    EXPECT_EQ(WallClockDate::fromUnixSeconds(978307200.0), WallClockDate(0.0));
    const WallClockDate date(86400.5);
    EXPECT_EQ(nlohmann::json(date), nlohmann::json(86400.5));
    EXPECT_EQ(nlohmann::json(86400.5).get<WallClockDate>(), date);
    // A whole number is parsed as a JSON integer, so reading must accept both number kinds, but
    // not text.
    EXPECT_EQ(nlohmann::json(12).get<WallClockDate>(), WallClockDate(12.0));
    EXPECT_THROW(nlohmann::json("2001-01-01").get<WallClockDate>(), nlohmann::json::exception);
    EXPECT_DOUBLE_EQ(date.addingSeconds(-0.5).secondsSince(WallClockDate(0.0)), 86400.0);
    EXPECT_LT(WallClockDate(1.0), WallClockDate(2.0));
}

} // namespace
} // namespace ov::wall_clock_date_test
