/*
 * Checks how LiveCameraSettingsFacade turns a choice of camera into ordered off and on calls, and
 * how it drops requests that arrive while a like one is running. ScriptedCameras logs the calls
 * and can hold them open, so a test can look at the snapshot halfway through a switch. The
 * executor is stepped by hand, and published snapshots collect in `seen`. The last test covers the
 * preview facade, which only records what it was asked.
 */
#include "application/settings/CameraSettingsPreviewFacade.h"
#include "application/settings/LiveCameraSettingsFacade.h"

#include "application/settings/SettingsFacadeFixture.h"

#include <asio/detached.hpp>

#include <string>

namespace ov::camera_settings_facade_test {
namespace {

using namespace settingsfacadetest;

// The last digit names the display in the recorded calls, so ids added here need a last digit of
// their own.
const InstallationID displayA = InstallationID::fromString("00000000-0000-0000-0000-00000000000A").value();
const InstallationID displayB = InstallationID::fromString("00000000-0000-0000-0000-00000000000B").value();
const InstallationID displayC = InstallationID::fromString("00000000-0000-0000-0000-00000000000C").value();

/// Records each call; while `holding`, every call waits until the test lets it go.
class ScriptedCameras final : public CameraControl {
public:
    AsyncQueue<CameraOverview> cameraOverviews() override { return overviews.makeStream(); }
    // A UUID string has 36 characters, so `substr(35)` leaves the last one: display A is recorded
    // as "on A".
    asio::awaitable<void> turnCameraOn(InstallationID display) override { return call("on " + display.uuidString().substr(35)); }
    asio::awaitable<void> turnCameraOff(InstallationID display) override {
        return call("off " + display.uuidString().substr(35));
    }
    asio::awaitable<void> removeExtension() override { return call("remove"); }
    asio::awaitable<void> installExtension() override { return call("install"); }
    asio::awaitable<void> tryAgain() override { return call("try again"); }
    asio::awaitable<void> openApprovalPane() override { return call("approval"); }
    asio::awaitable<void> learnMore() override { return call("learn more"); }

    /// Records the call at once; the wait, if any, is the returned awaitable's.
    asio::awaitable<void> call(const std::string& name) {
        // This is a plain function, so the name is stored when the call is made, not when the
        // result is awaited. The temporary string is copied before it goes away, which a coroutine
        // taking it by reference could not promise.
        calls.push_back(name);
        return held();
    }
    asio::awaitable<void> held() {
        // Looked at when the awaitable starts to run, so the value of `holding` at that moment
        // decides, not the one at the time of the call.
        if (!holding) {
            co_return;
        }
        const auto executor = co_await asio::this_coro::executor;
        // The timer is set to the end of time and never fires by itself; only cancelling it in
        // `releaseAll` ends the wait. The error that cancelling brings is redirected into
        // `ignored`, so the held call returns normally instead of throwing.
        auto gate = std::make_shared<asio::steady_timer>(executor, std::chrono::steady_clock::time_point::max());
        gates.push_back(gate);
        std::error_code ignored;
        co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    void releaseAll() {
        // Cleared so that calls made after the release pass straight through. Otherwise the "on B"
        // that follows a released "off A" would wait at a new gate that this loop has not seen.
        // The waiting calls go on only when the executor next runs.
        holding = false;
        for (const auto& gate : gates) {
            gate->cancel();
        }
    }

    Broadcast<CameraOverview> overviews{BroadcastReplay::nothing(), StreamBuffering::unbounded()};
    std::vector<std::string> calls;
    bool holding = false;
    std::vector<std::shared_ptr<asio::steady_timer>> gates;
};

// The camera is reported as not connected whatever `isOn` says, so the tests depend on the id and
// the on state alone.
DisplayCamera camera(InstallationID id, bool isOn) {
    RememberedPeer peer;
    peer.installationID = id;
    return DisplayCamera{peer, CameraFact{CameraFact::NotConnected{}}, isOn, std::nullopt};
}

class CameraFacadeTest : public SettingsFacadeFixture {
protected:
    // A facade's observations hold their tasks until it is let go and the queue runs once more.
    void TearDown() override {
        // Cancelled before the facade is let go, so nothing more is added to `seen`.
        subscription.cancel();
        facade.reset();
        step.runReady();
    }
    // The displays go in as the facade's initial overview, so a test can choose a camera without
    // publishing one first. The subscription delivers the current snapshot at once as the first
    // entry of `seen`.
    LiveCameraSettingsFacade& make(std::vector<DisplayCamera> displays) {
        CameraOverview overview;
        overview.displays = std::move(displays);
        facade = LiveCameraSettingsFacade::make(step.executor(), cameras, makeSettings(Role::computer), analytics,
                                                AnalyticsScreen::settings(SettingsTab::camera), overview);
        facade->start();
        subscription = facade->snapshots().subscribe([this](const CameraSettingsSnapshot& s) { seen.push_back(s); });
        return *facade;
    }

    ScriptedCameras cameras;
    std::shared_ptr<LiveCameraSettingsFacade> facade;
    SnapshotSubscription subscription;
    std::vector<CameraSettingsSnapshot> seen;
};

TEST_F(CameraFacadeTest, AChoiceTurnsTheOthersOffInOrderThenTheChosenOneOn) {
    struct Row {
        const char* name;
        std::vector<DisplayCamera> displays;
        std::optional<InstallationID> chosen;
        std::vector<std::string> calls;
        bool publishes;
    };
    // In the first row A and C are on and B is chosen: A and C go off in list order, then B goes
    // on. A chosen display that is on already is still told to turn on. Choosing none with none on
    // makes no calls but publishes the switch; with no displays listed the choice does nothing at
    // all.
    for (const Row& row : {
             Row{"B among A and C on", {camera(displayA, true), camera(displayB, false), camera(displayC, true)},
                 displayB, {"off A", "off C", "on B"}, true},
             Row{"none", {camera(displayA, true), camera(displayB, false), camera(displayC, true)}, std::nullopt,
                 {"off A", "off C"}, true},
             Row{"none while none is on", {camera(displayA, false)}, std::nullopt, {}, true},
             Row{"the one on already", {camera(displayA, true)}, displayA, {"on A"}, true},
             Row{"no display listed", {}, displayA, {}, false},
         }) {
        SCOPED_TRACE(row.name);
        cameras.calls.clear();
        seen.clear();
        auto& facade = make(row.displays);
        ASSERT_TRUE(run(facade.chooseCamera(row.chosen)));
        EXPECT_EQ(cameras.calls, row.calls);
        EXPECT_TRUE(facade.snapshot().displaysBeingSwitched.empty());
        // The first snapshot, then the switching set and the empty set again.
        EXPECT_EQ(seen.size(), row.publishes ? 3u : 1u);
        if (row.publishes) {
            // The set holds the listed displays, not just those that get a call: three in the
            // first row, and one where no call is made.
            EXPECT_EQ(seen[1].displaysBeingSwitched.size(), row.displays.size());
        }
    }
}

TEST_F(CameraFacadeTest, AChoiceOrAnExtensionActionWhileOneRunsIsDropped) {
    auto& facade = make({camera(displayA, true), camera(displayB, false)});
    cameras.holding = true;
    auto first = spawnTask(step.executor(), [&facade]() -> asio::awaitable<void> { co_await facade.chooseCamera(displayB); });
    step.runReady();
    // Completes although the cameras are held, because the choice is dropped before it reaches
    // them; a choice that was queued would not finish here.
    EXPECT_TRUE(run(facade.chooseCamera(displayA)));
    // A running choice does not block an extension action: the two are guarded separately, and
    // "remove" is recorded while "off A" is still held.
    auto install = spawnTask(step.executor(), [&facade]() -> asio::awaitable<void> { co_await facade.removeExtension(); });
    step.runReady();
    EXPECT_TRUE(facade.snapshot().isExtensionBusy);
    // Both of these are dropped because the removal is still running, so neither leaves a call in
    // the list.
    EXPECT_TRUE(run(facade.installExtension()));
    EXPECT_TRUE(run(facade.moveToInstalledPlace()));
    cameras.releaseAll();
    step.runReady();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(install.isFinished());
    // "on B" comes last because the first choice was waiting in "off A" until the release. Nothing
    // from the dropped requests appears.
    EXPECT_EQ(cameras.calls, (std::vector<std::string>{"off A", "remove", "on B"}));
    EXPECT_FALSE(facade.snapshot().isExtensionBusy);
    EXPECT_TRUE(facade.snapshot().displaysBeingSwitched.empty());
}

TEST_F(CameraFacadeTest, OverviewsAreShownAsTheyComeAndTheScreenIsNamed) {
    auto& facade = make({});
    CameraOverview overview;
    overview.displays = {camera(displayC, true)};
    overview.administratorApprovalNotGiven = true;
    cameras.overviews.publish(overview);
    step.runReady();
    // The whole overview is compared, so the approval flag has to come through along with the
    // displays.
    EXPECT_EQ(facade.snapshot().overview, overview);
    facade.appeared();
    EXPECT_EQ(screensAppeared(), std::vector<AnalyticsScreen>{AnalyticsScreen::settings(SettingsTab::camera)});
}

TEST(CameraSettingsPreviewFacadeTest, RecordsEachIntentAndChangesNothing) {
    using Intent = CameraSettingsPreviewFacade::Intent;
    CameraSettingsPreviewFacade preview(CameraSettingsSnapshot{});
    preview.appeared();
    StepExecutor step;
    // An awaitable does nothing until it is run, so the intents are spawned and then stepped.
    // `appeared()` is an ordinary call and is recorded first.
    asio::co_spawn(step.executor(), preview.chooseCamera(std::nullopt), asio::detached);
    asio::co_spawn(step.executor(), preview.chooseCamera(displayA), asio::detached);
    asio::co_spawn(step.executor(), preview.learnMore(), asio::detached);
    step.runReady();
    EXPECT_EQ(preview.receivedIntents(), (std::vector<Intent>{{Intent::Kind::appeared},
                                                             {Intent::Kind::chooseCamera},
                                                             {Intent::Kind::chooseCamera, displayA},
                                                             {Intent::Kind::learnMore}}));
    // Two choices were made, yet the snapshot is still the one passed in.
    EXPECT_EQ(preview.snapshot(), CameraSettingsSnapshot{});
}

} // namespace
} // namespace ov::camera_settings_facade_test
