#include "core/common/StoredForm.h"
#include "core/quality/QualityChoice.h"
#include "core/quality/QualityRecommendation.h"

#include <gtest/gtest.h>

namespace ov::quality_values_test {
namespace {

using nlohmann::json;

TEST(QualityChoiceTest, RequestedLevelAndStoredForm) {
    EXPECT_EQ(QualityChoice::recommended().requestedLevel(QualityLevel::high), QualityLevel::high);
    EXPECT_EQ(QualityChoice::level(QualityLevel::low).requestedLevel(QualityLevel::highest), QualityLevel::low);

    struct Case {
        QualityChoice choice;
        const char* text;
    };
    const Case cases[] = {
        {QualityChoice::recommended(), "recommended"},
        {QualityChoice::level(QualityLevel::low), "low"},
        {QualityChoice::level(QualityLevel::highest), "highest"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.choice), json(c.text));
        EXPECT_EQ(json(c.text).get<QualityChoice>(), c.choice);
    }
    for (const char* text : {"auto", "Recommended", ""}) {
        try {
            (void)json(text).get<QualityChoice>();
            FAIL() << text;
        } catch (const StoredFormError& error) {
            EXPECT_EQ(error.description(), std::string("Unknown quality choice ") + text);
        }
    }
    EXPECT_THROW(json(2).get<QualityChoice>(), StoredFormError);
}

TEST(QualityRestrictionTest, OlderTextReadsAsTheNewCase) {
    const auto restriction = json("requiresThunderbolt").get<QualityRestriction>();
    EXPECT_EQ(restriction, QualityRestriction::linkTooSlowForLossless);
    EXPECT_EQ(json(restriction), json("linkTooSlowForLossless"));
    for (const auto value : allCases<QualityRestriction>()) {
        EXPECT_EQ(json(value).get<QualityRestriction>(), value);
    }
    try {
        (void)json("tooFar").get<QualityRestriction>();
        FAIL();
    } catch (const StoredFormError& error) {
        EXPECT_EQ(error.description(), "Unknown quality restriction tooFar");
    }
}

TEST(QualityRecommendationTest, StoredFormOfBothBases) {
    const QualityRecommendation provisional{QualityLevel::high, RecommendationBasis::linkClass(LinkKind::wifi)};
    EXPECT_TRUE(provisional.isProvisional());
    EXPECT_EQ(json(provisional), (json{{"level", "high"}, {"basis", {{"linkClass", {{"_0", "wifi"}}}}}}));
    EXPECT_EQ(json(provisional).get<QualityRecommendation>(), provisional);

    const QualityRecommendation measured{QualityLevel::highest, RecommendationBasis::speedTest(WallClockDate(1.5e8))};
    EXPECT_FALSE(measured.isProvisional());
    EXPECT_EQ(json(measured), (json{{"level", "highest"}, {"basis", {{"speedTest", {{"measuredAt", 1.5e8}}}}}}));
    EXPECT_EQ(json(measured).get<QualityRecommendation>(), measured);

    // Other keys beside the one case key are ignored.
    const json extra = {{"linkClass", {{"_0", "ethernet"}}}, {"note", 1}};
    EXPECT_EQ(extra.get<RecommendationBasis>(), RecommendationBasis::linkClass(LinkKind::ethernet));
}

TEST(QualityRecommendationTest, BasisNeedsExactlyOneCaseKey) {
    const json both = {{"linkClass", {{"_0", "wifi"}}}, {"speedTest", {{"measuredAt", 1.0}}}};
    const json neither = {{"other", 1}};
    for (const auto& basis : {both, neither}) {
        try {
            (void)basis.get<RecommendationBasis>();
            FAIL() << basis.dump();
        } catch (const StoredFormError& error) {
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW((json{{"linkClass", {{"_0", "fibre"}}}}.get<RecommendationBasis>()), StoredFormError);
    EXPECT_THROW((json{{"speedTest", json::object()}}.get<RecommendationBasis>()), StoredFormError);
    EXPECT_THROW((json{{"level", "high"}}.get<QualityRecommendation>()), StoredFormError);
}

TEST(QualitySuggestionTest, SuggestedLevelAndAvailability) {
    EXPECT_EQ(QualitySuggestion::switchDown(QualityLevel::medium).suggestedLevel(), QualityLevel::medium);
    EXPECT_EQ(QualitySuggestion::useRecommended(QualityLevel::medium).suggestedLevel(), QualityLevel::medium);
    EXPECT_NE(QualitySuggestion::switchDown(QualityLevel::medium),
              QualitySuggestion::useRecommended(QualityLevel::medium));
    EXPECT_TRUE(QualityAvailability::available().isAvailable());
    EXPECT_EQ(QualityAvailability::unavailable(QualityRestriction::displayCannotDecode).restriction(),
              QualityRestriction::displayCannotDecode);
}

} // namespace
} // namespace ov::quality_values_test
