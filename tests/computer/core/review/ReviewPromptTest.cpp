/*
 * Checks when the review prompt is shown, given the date of first use and a finished flag, and how
 * that record is written to and read from JSON.
 */
#include "computer/core/review/ReviewPrompt.h"

#include "core/common/StoredForm.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ov::review_prompt_test {
namespace {

TEST(ReviewPromptTest, DueFourteenDaysAfterFirstUseUntilFinished) {
    const WallClockDate first(800'000'000);
    const ReviewPromptRecord record{first, false};
    // 14 days of 86,400 seconds make 1,209,600. The prompt is due at that very second and not one
    // earlier.
    EXPECT_TRUE(ReviewPrompt::isShown(record, first.addingSeconds(1'209'600)));
    EXPECT_FALSE(ReviewPrompt::isShown(record, first.addingSeconds(1'209'599)));
    EXPECT_FALSE(ReviewPrompt::isShown(record, first.addingSeconds(-10))); // a first use in the future
    // Once finished, the prompt stays hidden however long ago the first use was.
    EXPECT_FALSE(ReviewPrompt::isShown({first, true}, first.addingSeconds(1e9)));
    EXPECT_FALSE(ReviewPrompt::isShown({std::nullopt, false}, first));
    EXPECT_EQ(ReviewPrompt::firstUse(record), first);
}

TEST(ReviewPromptTest, StoredFormRequiresIsFinished) {
    const ReviewPromptRecord record{WallClockDate(12.5), true};
    const nlohmann::json written = record;
    EXPECT_EQ(written, (nlohmann::json{{"firstSeen", 12.5}, {"isFinished", true}}));
    EXPECT_EQ(stored::read<ReviewPromptRecord>(written), record);
    const nlohmann::json bare = ReviewPromptRecord{};
    // A missing date is left out of the JSON rather than written as null, and reading accepts its
    // absence.
    EXPECT_EQ(bare, (nlohmann::json{{"isFinished", false}}));
    EXPECT_EQ(stored::read<ReviewPromptRecord>(nlohmann::json{{"isFinished", false}}), ReviewPromptRecord{});
    EXPECT_ANY_THROW(stored::read<ReviewPromptRecord>(nlohmann::json{{"firstSeen", 12.5}}));
}

} // namespace
} // namespace ov::review_prompt_test
