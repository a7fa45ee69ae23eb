/*
 * Feeds ProductAnalytics through a recorder that keeps whatever it is handed, and checks a few
 * lookups on plain section value types. The fixture builds the analytics object over the recorder
 * and a fake source of machine facts, so a test sets up the fake, makes its calls and then reads
 * the recorder. A setting change is recorded by the time the call returns, while identify is a
 * coroutine that does its work once the step executor is run. The section value tests use neither
 * the fixture nor an executor.
 */
#include "application/services/FacadeProtocols.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/SectionValues.h"
#include "core/concurrency/StepExecutor.h"
#include "core/settings/SettingsCatalog.h"

#include "application/services/ServiceTestFakes.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace ov::product_analytics_test {
namespace {

using namespace servicetest;

class ProductAnalyticsTest : public ::testing::Test {
protected:
    RecordingAnalytics recorder;
    FakeSystemInformation information;
    // Declared after the recorder and the information it is built from, because members are
    // constructed in declaration order.
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
};

TEST_F(ProductAnalyticsTest, SettingChangesAreReportedOnlyForReportedSettings) {
    // Neither of these two settings leaves an event. Checking for emptiness before the next calls
    // pins any stray event on them.
    analytics.settingChanged(SettingsCatalog::scaleOption(), ScaleOption::moreSpace);
    analytics.settingChanged(SettingsCatalog::timerSeconds(), std::int64_t{5});
    EXPECT_TRUE(recorder.events.empty());
    analytics.settingChanged(SettingsCatalog::showsStatisticsOverlay(), true);
    analytics.settingChanged(SettingsCatalog::frameRateCap(), FrameRateCap::fortyFive);
    // A limit of 50 Mbit/s goes out as the word "fixed": the event tells the kind of limit and not
    // the number.
    analytics.settingChanged(SettingsCatalog::bitRateLimit(), BitRateLimit::limitOf(BitRate(50'000'000)));
    analytics.settingChanged(SettingsCatalog::recordScreenKeys(), std::string());
    EXPECT_EQ(recorder.events, (std::vector<AnalyticsEvent>{
                                   AnalyticsEvent::settingChanged({"advanced.showsStatisticsOverlay", "true"}),
                                   AnalyticsEvent::settingChanged({"advanced.frameRateCap", "45"}),
                                   AnalyticsEvent::settingChanged({"advanced.bitRateLimit", "fixed"}),
                                   AnalyticsEvent::settingChanged({"screenshots.shortcut", "false"}),
                               }));
}

TEST_F(ProductAnalyticsTest, IdentifyUsesTheFrontsDeviceAndThisMachinesFacts) {
    information.information.modelFamily = ComputerModelFamily::macMini;
    information.information.systemVersion = SystemVersion{14, 1, 0};
    StepExecutor step;
    // A detached spawn drops the result and any exception, so the size check below is what shows
    // that both calls got through.
    asio::co_spawn(step.executor(), analytics.identify(std::nullopt), asio::detached);
    asio::co_spawn(step.executor(), analytics.identify(Role::display), asio::detached);
    step.runReady();
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(recorder.properties.size(), 2u);
    EXPECT_EQ(recorder.properties[0].role, std::nullopt);
    EXPECT_EQ(recorder.properties[1].role, Role::display);
    EXPECT_EQ(recorder.properties[1].modelFamily, ComputerModelFamily::macMini);
    EXPECT_EQ(recorder.properties[1].systemVersion, (SystemVersion{14, 1, 0}));
    // The device comes from the constructor argument, not from the fake's facts.
    EXPECT_EQ(recorder.properties[1].device, DeviceKind::computer);
}

TEST(SectionValuesTest, QualitySelectionLookups) {
    QualitySelection selection{QualityChoice::recommended(), std::nullopt, {}, {}, QualityLevel::high};
    // The recommended choice names no level, so nothing is requested until a concrete level is
    // chosen further down.
    EXPECT_EQ(selection.requestedLevel(), std::nullopt);
    EXPECT_EQ(selection.availability(QualityLevel::highest), QualityAvailability::available());
    // One entry in the restrictions makes just that level unavailable and gives its reason; low
    // has no entry and stays available.
    selection.restrictions[QualityLevel::highest] = QualityRestriction::linkTooSlowForLossless;
    EXPECT_EQ(selection.availability(QualityLevel::highest),
              QualityAvailability::unavailable(QualityRestriction::linkTooSlowForLossless));
    EXPECT_EQ(selection.availability(QualityLevel::low), QualityAvailability::available());
    // The answer is the level to fall back to: highest gives high, while low, medium and high give
    // nothing.
    EXPECT_EQ(selection.limit(QualityLevel::highest), QualityLevel::high);
    for (const auto level : {QualityLevel::low, QualityLevel::medium, QualityLevel::high}) {
        EXPECT_EQ(selection.limit(level), std::nullopt);
    }
    selection.choice = QualityChoice::level(QualityLevel::medium);
    EXPECT_EQ(selection.requestedLevel(), QualityLevel::medium);
}

TEST(SectionValuesTest, ScalePreviewTakesTheFirstMatch) {
    ScaleSelection selection;
    selection.previews = {{ScaleOption::moreSpace, PointSize{}}, {ScaleOption::largerText, PointSize{}},
                          {ScaleOption::largerText, PointSize{}}};
    selection.previews[1].desktopSize = selection.previews[0].desktopSize;
    EXPECT_EQ(selection.preview(ScaleOption::largerText), selection.previews[1]);
    // An option without any preview gives an empty result, not a made-up entry.
    EXPECT_EQ(selection.preview(ScaleOption::default_), std::nullopt);
}

TEST(SectionValuesTest, AboutSnapshotsDifferByAcknowledgements) {
    AboutSnapshot first;
    AboutSnapshot second = first;
    // The copy differs in this list alone, so the inequality shows that the comparison covers it.
    second.acknowledgements.push_back(Acknowledgement{"lz4", "BSD", "notice", std::nullopt});
    EXPECT_NE(first, second);
}

} // namespace
} // namespace ov::product_analytics_test
