/*
 * Drives the About page's facade by hand: a StepExecutor runs its coroutines and a ManualMainQueue
 * holds what it posts to the main thread. A change therefore shows in the snapshot only after
 * runReady and then pump, and the tests look between the two to prove it. The other tests build
 * the facade without an update port or main queue and read it directly.
 */
#include "app/LiveAboutFacade.h"

#include "application/services/ServiceTestFakes.h"

#include "core/concurrency/Broadcast.h"
#include "core/concurrency/StepExecutor.h"
#include "ports/testing/FakeUpdateService.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

namespace ov::live_about_facade_test {
namespace {

// Both texts must parse, since the results are dereferenced unchecked while the test program's
// globals are set up.
const AppVersion running = *AppVersion::parse("0.1.0", "1");
const AppVersion offered = *AppVersion::parse("0.1.1", "2");

TEST(LiveAboutFacade, TheSnapshotFollowsTheUpdatePortAndTheButtonsReachIt) {
    StepExecutor step;
    ManualMainQueue main;
    auto updates = std::make_shared<testing::FakeUpdateService>(UpdateStatus::disabled());
    // Held by pointer so the test can end the facade while the executor, the queue and the update
    // port still live.
    auto made = std::make_unique<app::LiveAboutFacade>(running, std::vector<Acknowledgement>{}, "https://orvane.app",
                                                       nullptr, updates, &main, step.executor());
    auto& about = *made;
    step.runReady();
    main.pump();
    EXPECT_EQ(about.snapshot().update, UpdateStatus::disabled()) << "the port's latest status, not a made-up one";
    EXPECT_EQ(about.snapshot().version, running);
    EXPECT_EQ(about.snapshot().website, "https://orvane.app") << "the address the About page names and opens";

    // Each status differs from the one before it, the two failures included. The check before the
    // pump needs this: it expects the snapshot to hold the previous status still, disabled in the
    // first round.
    for (const auto& status : {UpdateStatus::available(offered), UpdateStatus::downloading(offered),
                               UpdateStatus::readyToInstall(offered), UpdateStatus::failed(),
                               UpdateStatus::failed(UpdateStatus::Failure::refused)}) {
        updates->status.publish(status);
        step.runReady();
        EXPECT_NE(about.snapshot().update, status) << "changed only on the main thread";
        main.pump();
        EXPECT_EQ(about.snapshot().update, status);
    }

    asio::co_spawn(step.executor(), about.checkForUpdates(), asio::detached);
    asio::co_spawn(step.executor(), about.installUpdate(), asio::detached);
    step.runReady();
    EXPECT_EQ(updates->checks, 1);
    EXPECT_EQ(updates->installs, 1);
    // The facade's follower ends with it.
    made.reset();
    // Runs what the facade's end left behind while the executor and the queue are still there.
    step.runReady();
    main.pump();
}

TEST(LiveAboutFacade, AnAddressNoBrowserTookIsToldOnTheMainThreadUntilATryOpensIt) {
    StepExecutor step;
    ManualMainQueue main;
    std::vector<bool> answers{false, false, true};
    std::vector<std::string> asked;
    app::LiveAboutFacade about(running, {}, "https://orvane.app",
                               [&](const std::string& address, std::function<void(bool)> done) {
                                   // The address is recorded first, so the size less one is the
                                   // number of this press: the third request reads answers[2],
                                   // which is true. The answer is given at once on the executor,
                                   // yet the flag must still wait for the pump.
                                   asked.push_back(address);
                                   done(answers[asked.size() - 1]);
                               },
                               nullptr, &main, step.executor());
    for (std::size_t press = 0; press < answers.size(); ++press) {
        asio::co_spawn(step.executor(), about.openWebsite(), asio::detached);
        step.runReady();
        const bool before = about.snapshot().websiteNotOpened;
        main.pump();
        EXPECT_EQ(about.snapshot().websiteNotOpened, !answers[press]) << "press " << press;
        // Only the first press turns the flag from false to true. At the second it is true
        // already, so a look before the pump would tell nothing.
        if (press == 0) {
            EXPECT_FALSE(before) << "changed only on the main thread";
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>(3, "https://orvane.app")));
}

TEST(LiveAboutFacade, WithoutAnUpdatePortTheStatusStaysNotChecked) {
    app::LiveAboutFacade about(running, {}, "https://orvane.app", nullptr);
    EXPECT_EQ(about.snapshot().update, UpdateStatus::notChecked());
}

TEST(LiveAboutFacade, TheAboutTabAndTheAcknowledgementsRecordTheirScreenViews) {
    servicetest::RecordingAnalytics recorder;
    servicetest::FakeSystemInformation information;
    ProductAnalytics analytics{recorder, information, AppVersion{}, DeviceKind::computer};
    app::LiveAboutFacade about(running, {}, "https://orvane.app", nullptr, nullptr, nullptr, {}, &analytics);
    about.appeared();
    about.acknowledgementsAppeared();
    // The comparison covers order and count too: one view for each call, the tab's first.
    EXPECT_EQ(recorder.events,
              (std::vector{AnalyticsEvent::screenAppeared(AnalyticsScreen::settings(SettingsTab::about)),
                           AnalyticsEvent::screenAppeared(AnalyticsScreen::of(AnalyticsScreen::Kind::acknowledgements))}));
}

} // namespace
} // namespace ov::live_about_facade_test
