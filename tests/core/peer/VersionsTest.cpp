#include "core/common/StoredForm.h"
#include "core/peer/AppVersion.h"
#include "core/peer/BuildFlavour.h"
#include "core/peer/MarketingVersion.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/peer/SystemVersion.h"

#include <gtest/gtest.h>

namespace ov::versions_test {
namespace {

using nlohmann::json;
using Components = std::vector<std::int64_t>;

MarketingVersion version(std::string_view text) {
    auto parsed = MarketingVersion::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(MarketingVersion{});
}

TEST(MarketingVersionTest, ParsesLenientlyAndStopsAtTheFirstBadPiece) {
    struct Case {
        std::string_view text;
        std::optional<Components> expected;
    };
    const Case cases[] = {
        {"10.15.7", Components{10, 15, 7}},
        {"  2.3 \n", Components{2, 3}},
        {"2.3\n", Components{2, 3}},
        {"2.3-beta", Components{2, 3}},
        {"2.3b4.5", Components{2, 3}},
        {"2.x.1", Components{2}},
        {"2..3", Components{2}},
        {"1.2.0", Components{1, 2, 0}},
        {"1.99999999999999999999", Components{1}},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807", Components{9223372036854775807}},
        {"9223372036854775808", std::nullopt},
        {"v1.2", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = MarketingVersion::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->components(), *c.expected) << c.text;
        }
    }
}

TEST(MarketingVersionTest, TrailingZerosDoNotCountButStayInTheDescription) {
    const auto shortForm = version("1.2");
    const auto longForm = version("1.2.0.0");
    EXPECT_EQ(shortForm, longForm);
    EXPECT_EQ(std::hash<MarketingVersion>{}(shortForm), std::hash<MarketingVersion>{}(longForm));
    EXPECT_EQ(shortForm.description(), "1.2");
    EXPECT_EQ(longForm.description(), "1.2.0.0");
    EXPECT_EQ(version("1.2.0").description(), "1.2.0");
}

TEST(MarketingVersionTest, OrdersComponentByComponent) {
    EXPECT_LT(version("1.2"), version("1.2.1"));
    EXPECT_GT(version("1.10"), version("1.9"));
    EXPECT_LT(version("1.9.9"), version("2"));
    EXPECT_FALSE(version("1.2") < version("1.2.0"));
    EXPECT_FALSE(version("1.2.0") < version("1.2"));
}

TEST(MarketingVersionTest, DevelopmentVersions) {
    EXPECT_TRUE(version("0.0").isDevelopment());
    EXPECT_TRUE(version("0").isDevelopment());
    EXPECT_FALSE(version("0.0.1").isDevelopment());
    EXPECT_TRUE(MarketingVersion::development().isDevelopment());
    EXPECT_EQ(MarketingVersion::development().description(), "0.0.0");
}

TEST(AppVersionTest, BuildTextMustBeANonNegativeDecimal) {
    struct Case {
        std::string_view build;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {" 45\t", 45}, {"45\n", std::nullopt}, {"4a", std::nullopt}, {"", std::nullopt},
        {"  ", std::nullopt}, {"-1", std::nullopt}, {"+7", 7}, {"-0", 0}, {"0", 0},
        {"+", std::nullopt}, {"9223372036854775808", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = AppVersion::parse("2.1", c.build);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "build text '" << c.build << "'";
        if (parsed) {
            EXPECT_EQ(parsed->build, *c.expected);
        }
    }
    EXPECT_FALSE(AppVersion::parse("beta", "1"));
}

TEST(AppVersionTest, OrdersByMarketingThenBuild) {
    const AppVersion a{version("2.0"), 10};
    const AppVersion b{version("2.0.0"), 11};
    const AppVersion c{version("2.0.0"), 10};
    EXPECT_LT(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(std::hash<AppVersion>{}(a), std::hash<AppVersion>{}(c));
    EXPECT_LT((AppVersion{version("1.9"), 999}), (AppVersion{version("1.10"), 1}));
    EXPECT_EQ((AppVersion{version("2.1"), 345}.description()), "2.1 (345)");
    EXPECT_EQ(buildFlavour(AppVersion{version("0.0"), 12}), BuildFlavour::development);
    EXPECT_EQ(buildFlavour(AppVersion{version("0.0.1"), 0}), BuildFlavour::release);
}

TEST(AppVersionTest, StoredForm) {
    const AppVersion app{version("2.1.0"), 345};
    const json stored = app;
    EXPECT_EQ(stored, (json{{"marketing", "2.1.0"}, {"build", 345}}));
    const auto back = stored.get<AppVersion>();
    EXPECT_EQ(back, app);
    EXPECT_EQ(back.marketing.description(), "2.1.0");
    // The build number is taken without a range test.
    EXPECT_EQ((json{{"marketing", "1"}, {"build", -4}}.get<AppVersion>().build), -4);
    try {
        (void)json{{"marketing", "beta"}, {"build", 1}}.get<AppVersion>();
        FAIL() << "a marketing text without a number must not read";
    } catch (const StoredFormError& error) {
        EXPECT_EQ(error.description(), "Not a dotted version number");
        EXPECT_EQ(error.codingPath(), "marketing");
    }
    EXPECT_THROW((json{{"marketing", "1.0"}, {"build", true}}.get<AppVersion>()), StoredFormError);
}

TEST(SystemVersionTest, OrderingSettingsNameAndStoredForm) {
    EXPECT_TRUE((SystemVersion{13, 0, 0}.usesSystemSettings()));
    EXPECT_FALSE((SystemVersion{12, 7, 5}.usesSystemSettings()));
    EXPECT_LT((SystemVersion{12, 7, 5}), (SystemVersion{13, 0, 0}));
    EXPECT_LT((SystemVersion{14, 2, 0}), (SystemVersion{14, 2, 1}));
    EXPECT_EQ((SystemVersion{14, 2, 1}.description()), "14.2.1");
    const SystemVersion system{14, 2, 1};
    EXPECT_EQ(json(system), (json{{"major", 14}, {"minor", 2}, {"patch", 1}}));
    EXPECT_EQ(json(system).get<SystemVersion>(), system);
    EXPECT_THROW((json{{"major", 14}, {"minor", 2}}.get<SystemVersion>()), StoredFormError);
}

TEST(ProtocolVersionRangeTest, InvariantHoldsOnConstructionAndReading) {
    EXPECT_FALSE(ProtocolVersionRange::make({1}, {2}));
    const auto range = ProtocolVersionRange::make({3}, {1});
    ASSERT_TRUE(range);
    EXPECT_FALSE(range->accepts({0}));
    EXPECT_TRUE(range->accepts({1}));
    EXPECT_TRUE(range->accepts({4}));

    EXPECT_EQ(json(*range), (json{{"current", 3}, {"oldestUnderstood", 1}}));
    EXPECT_EQ((json{{"current", 2}, {"oldestUnderstood", 2}}.get<ProtocolVersionRange>()),
              ProtocolVersionRange::make({2}, {2}));
    try {
        (void)json{{"current", 1}, {"oldestUnderstood", 2}}.get<ProtocolVersionRange>();
        FAIL() << "an inverted range must not read";
    } catch (const StoredFormError& error) {
        EXPECT_EQ(error.kind(), StoredFormError::Kind::dataCorrupted);
        EXPECT_EQ(error.codingPath(), "oldestUnderstood");
        EXPECT_EQ(error.description(), "Oldest version is newer than the current one");
    }
}

} // namespace
} // namespace ov::versions_test
