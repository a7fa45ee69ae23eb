/*
 * Runs the permissions view model, its facade, the settings controller and the desktop-control hub
 * together on a virtual clock and fake ports. A request goes through the hub to the board as a
 * question; a yes lands in the approval store and appears as a row that can be forgotten. The
 * tests then take it back through the tab or through a reset, and look at the status told to the
 * computer, the input posted and the store. Nothing runs by itself: work proceeds when settle
 * drains the queues, and timed work also needs the clock to be advanced. The derived fixture
 * repeats this with approvals that have no hub.
 */
#include "application/devices/DesktopControlBoard.h"
#include "application/devices/DesktopControlApprovals.h"
#include "application/devices/DesktopControlHub.h"
#include "application/settings/LivePermissionsSettingsFacade.h"
#include "application/settings/SettingsFacadeFixture.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/VirtualClock.h"
#include "ports/testing/FakeDesktopControl.h"
#include "ports/testing/FakeLinkWatch.h"
#include "presentation/settings/PermissionsSettingsViewModel.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A yes given on the stage is taken back from the Permissions tab, or by a reset of every
// setting: the view model, the facade, the settings controller and the desktop-control hub as the
// display role puts them together, over fake ports.
namespace ov::presentation::desktop_control_allowance_test {
namespace {

using namespace settingsfacadetest;
using Status = DesktopControlStatus;
using Row = PermissionsSettingsViewState::Row;

/// Every computer shows its picture; control moves it into picture in picture.
class PictureBoard final : public DesktopControlBoard {
public:
    void placeForControl(InstallationID computer) override { placements[computer] = StagePlacement::pictureInPicture; }
    // Clears the pending question whichever computer is named, which is enough here as the tests
    // use a single computer. Only the placement depends on keepingPicture.
    void endControl(InstallationID computer, bool keepingPicture) override {
        asker.reset();
        if (!keepingPicture) {
            placements[computer] = StagePlacement::fullScreen;
        }
    }
    // An empty value takes the question away, so a test can read from asker whether one is open
    // and which claim to answer.
    void askForDesktopControl(std::optional<DesktopControlAsk> ask) override { asker = std::move(ask); }
    // A computer that was never placed gives no value instead of a default placement, so the
    // caller can tell that it has no picture on the stage.
    std::optional<StagePlacement> placement(InstallationID computer) const override {
        const auto found = placements.find(computer);
        return found == placements.end() ? std::nullopt : std::optional(found->second);
    }
    // A new queue that nothing is ever put into. Changes of placement are therefore visible only
    // by asking placement() again.
    AsyncQueue<Placements> placementUpdates() override { return AsyncQueue<Placements>(); }

    std::map<InstallationID, StagePlacement> placements;
    std::optional<DesktopControlAsk> asker;
};

// Answers each permission question at once with a fixed value, so the facade can start without
// waiting for the system or for a person.
class NoLocalNetworkQuestion final : public PermissionService {
public:
    asio::awaitable<ScreenRecordingPermission> screenRecording() override {
        co_return ScreenRecordingPermission::granted;
    }
    AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() override {
        return AsyncQueue<ScreenRecordingPermission>();
    }
    asio::awaitable<void> requestScreenRecording() override { co_return; }
    asio::awaitable<LocalNetworkAccess> localNetworkAccess() override { co_return LocalNetworkAccess::notRequired; }
};

class DesktopControlAllowanceTest : public SettingsFacadeFixture {
protected:
    // The order matters. Permission and placement are set before the hub starts, the approvals
    // exist before the settings controller captures them for its reset, and the facade needs both.
    // The model comes last, as it is built on a facade that has already started.
    void SetUp() override {
        posting->set(AccessibilityPermission::granted);
        board->placements[studio] = StagePlacement::fullScreen;
        hub->start();
        // As the role assembles it: the approvals are kept with or without desktop control now.
        allowed = std::make_shared<DesktopControlApprovals>(approvals, hubLog, withHub() ? hub : nullptr);
        // The reset action holds its own shared pointer to the approvals, so it does not depend on
        // the fixture's member. A coroutine lambda keeps its captures in the closure and not in
        // the coroutine, so the closure has to live until forgetAll has finished.
        auto& controller = makeSettings(Role::display, [allowed = allowed]() -> asio::awaitable<void> {
            co_await allowed->forgetAll();
        });
        // The same approvals object goes to the facade and into the reset action above. Forget on
        // the tab and a reset of every setting therefore work on one list.
        facade = LivePermissionsSettingsFacade::make(
            step.executor(), {.display = DisplayPermissionInputs{trust, nullptr, nullptr, nullptr,
                                                                 SettingsAppStyle::systemSettings, allowed},
                              .settings = controller,
                              .clock = clock,
                              .linkLocal = nullptr,
                              .permissions = permissions,
                              .localNetwork = LocalNetworkAccess::notRequired,
                              .evidence = {},
                              .systemSettings = opener,
                              .systemEvents = events,
                              .analytics = analytics,
                              .relaunchApplication = {}});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // facade that did not start.
        ASSERT_TRUE(run(facade->start()));
        model = PermissionsSettingsViewModel::make(facade, {main, step.executor()});
        settle();
    }
    // The model goes before the facade it was made from, and then the hub stops. The last settle
    // runs what these steps have queued while the clock, the fakes and the queues still exist.
    void TearDown() override {
        model.reset();
        facade.reset();
        hub->stop();
        settle();
    }
    /// Whether this desktop can be controlled now (XTest); without, there is no hub.
    virtual bool withHub() const { return true; }
    // Work on the executor can queue work for the main queue and the other way round, so both are
    // run until a round finds nothing in either. It does not move the clock; anything that waits
    // for time stays waiting.
    void settle() {
        while (step.runReady() + main.pump() > 0) {
        }
    }

    /// The studio asks over a session whose files connection proved its key.
    void ask(bool active) {
        auto task = spawnTask(step.executor(), [this, active]() -> asio::awaitable<void> {
            // Each status the hub reports is appended to told, so told.back() is the latest answer
            // and earlier ones stay for comparison.
            co_await hub->request(active, studio, "Studio", connection, key, key, false,
                                  [this](Status status) { told.push_back(status); });
        });
        settle();
    }
    // Brings the studio from its first request to active control. The answer alone is not the end
    // of it: the clock is moved on by the hub's waiting interval before active is expected. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void allowOnTheQuestion() {
        ask(true);
        ASSERT_EQ(told.back(), Status::needsPermission());
        // The answer carries the claim of the question now on the board, which ties the yes to
        // that very question.
        auto task =
            spawnTask(step.executor(), [this]() -> asio::awaitable<void> { co_await hub->answerPermission(board->asker->claim, true); });
        settle();
        clock->advance(DesktopControlHub::waitingCheck);
        settle();
        ASSERT_EQ(told.back(), Status::active());
    }
    // Sends a key press without its release, so the key still counts as held when control is taken
    // away later.
    void type() {
        hub->post({DesktopInputEvent(DesktopInputEvent::KeyDown{KeyUsage(4), KeyModifiers()})}, studio, connection);
        settle();
    }
    /// The computers the tab lists under desktop control.
    std::vector<DesktopControlApproval> listed() const {
        std::vector<DesktopControlApproval> computers;
        for (const auto& row : model->state().rows) {
            if (const auto* forget = std::get_if<Row::Forget>(&row.status)) {
                computers.push_back(forget->computer);
            }
        }
        return computers;
    }

    InstallationID studio = InstallationID::random();
    ConnectionID connection = ConnectionID::random();
    PeerIdentityKey key{std::vector<std::uint8_t>(32, 7)};
    std::vector<Status> told;

    ManualMainQueue main;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<ov::testing::FakeDesktopInputPoster> poster =
        std::make_shared<ov::testing::FakeDesktopInputPoster>();
    std::shared_ptr<ov::testing::FakeInputPostingPermission> posting =
        std::make_shared<ov::testing::FakeInputPostingPermission>();
    std::shared_ptr<ov::testing::FakeDesktopControlApprovalStore> approvals =
        std::make_shared<ov::testing::FakeDesktopControlApprovalStore>();
    std::shared_ptr<PictureBoard> board = std::make_shared<PictureBoard>();
    std::shared_ptr<RecordingLogSink> hubLog = std::make_shared<RecordingLogSink>();
    // Members are initialised in the order of their declaration. The hub takes the poster, the
    // permission, the store, the board, the clock and the log, so all of them have to stay above
    // it.
    std::shared_ptr<DesktopControlHub> hub =
        DesktopControlHub::make(step.executor(), poster, posting, approvals, board, clock, hubLog);
    std::shared_ptr<DesktopControlApprovals> allowed;
    servicetest::RecordingSettingsOpener opener;
    // Uses posting and opener, so it must stay below both.
    std::shared_ptr<AccessibilityTrust> trust = std::make_shared<AccessibilityTrust>(step.executor(), *posting, opener);
    NoLocalNetworkQuestion permissions;
    ov::testing::FakeSystemEventSource events;
    // Empty until SetUp makes them, as they need the approvals and the settings controller, which
    // SetUp creates.
    std::shared_ptr<LivePermissionsSettingsFacade> facade;
    std::shared_ptr<PermissionsSettingsViewModel> model;
};

// Follows one yes from the question to its end. Removing it from the store is not enough: running
// control has to stop, the computer has to hear of it, and a later request has to lead to a new
// question.
TEST_F(DesktopControlAllowanceTest, ForgetOnTheTabTakesControlAwayAtOnceAndTheComputerIsAskedAgain) {
    EXPECT_TRUE(listed().empty());
    allowOnTheQuestion();
    // The tab shows the yes within its next read.
    model->appeared();
    settle();
    ASSERT_EQ(listed(), (std::vector<DesktopControlApproval>{{key, "Studio"}}));
    type();
    ASSERT_EQ(poster->posted().size(), 1u);

    ASSERT_TRUE(model->forgetDesktopControlComputer(listed()[0]));
    settle();
    EXPECT_EQ(told.back(), Status::off(DesktopControlEnd::declined)) << "the computer is told";
    EXPECT_EQ(poster->releases(), 1) << "its held keys and buttons are let go";
    EXPECT_TRUE(hubLog->contains("loses its approval (the user forgot it), so it ends now"));
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_TRUE(listed().empty());
    // The same key press as before, sent by the same computer over the same connection. The count
    // stays at 1, so only the approval made the difference.
    type();
    EXPECT_EQ(poster->posted().size(), 1u) << "its input no longer reaches the desktop";

    // Needing permission again, instead of becoming active at once, shows that no trace of the old
    // yes is left for the hub to find.
    ask(true);
    EXPECT_EQ(told.back(), Status::needsPermission());
    ASSERT_TRUE(board->asker);
    EXPECT_EQ(board->asker->name, "Studio") << "the person is asked again";
    model->disappeared();
}

// Tells the two kinds of reset apart on the same running control: the first must leave it alone,
// the second must end it just as Forget does.
TEST_F(DesktopControlAllowanceTest, AResetOfEverySettingForgetsEveryAllowedComputer) {
    allowOnTheQuestion();
    ASSERT_EQ(approvals->stored().size(), 1u);

    // The Advanced defaults are no permission: their reset keeps the yes.
    ASSERT_TRUE(run(settings->reset(SettingsReset::advancedDefaults)));
    EXPECT_EQ(approvals->stored().size(), 1u);
    EXPECT_EQ(told.back(), Status::active());

    // The controller runs the action given to it in SetUp, which forgets all approvals. That
    // empties the store and ends control through the hub.
    ASSERT_TRUE(run(settings->reset(SettingsReset::allSettings)));
    settle();
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_EQ(told.back(), Status::off(DesktopControlEnd::declined));
    // No key was pressed in this test, so letting go of the input belongs to the end of control
    // itself and does not depend on something being held.
    EXPECT_EQ(poster->releases(), 1);
    ask(true);
    EXPECT_EQ(told.back(), Status::needsPermission());
}

/// No XTest on this desktop, so no hub: the approvals stored while it had one stay in the settings
/// file, and would give control without asking once it has one again, unless a reset or Forget
/// takes them out of the store itself.
class DesktopControlAllowanceWithoutXTest : public DesktopControlAllowanceTest {
protected:
    // SetUp calls this, and GoogleTest runs SetUp after the whole object is constructed, so the
    // override takes effect. A call from the base class constructor would still reach the base
    // version.
    bool withHub() const override { return false; }
    // Writes to the store directly, so an approval is there without a question having been asked
    // or answered.
    void storeApproval() {
        auto task = spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
            std::vector<DesktopControlApproval> stored{DesktopControlApproval{key, "Studio"}};
            co_await approvals->setApprovals(std::move(stored));
        });
        settle();
    }
};

// Takes both ways out in turn, first the reset and then Forget, with the approval stored anew in
// between. The tab stays open throughout, so the list has to follow the store both when it fills
// and when it empties.
TEST_F(DesktopControlAllowanceWithoutXTest, AResetOrForgetEmptiesTheStoredApprovals) {
    storeApproval();
    model->appeared();
    settle();
    ASSERT_EQ(listed(), (std::vector<DesktopControlApproval>{{key, "Studio"}})) << "listed without a hub";
    ASSERT_TRUE(run(settings->reset(SettingsReset::allSettings)));
    settle();
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_TRUE(hubLog->contains("a reset of every setting forgot 1 computer allowed to control this computer"));
    // The tab, still shown, reads the list again within a second.
    clock->advance(TimeSpan::seconds(1));
    settle();
    EXPECT_TRUE(listed().empty());

    storeApproval();
    // The store was changed behind the tab's back, so the new approval becomes visible only with
    // the next timed read.
    clock->advance(TimeSpan::seconds(1));
    settle();
    ASSERT_EQ(listed().size(), 1u);
    ASSERT_TRUE(model->forgetDesktopControlComputer(listed()[0]));
    settle();
    EXPECT_TRUE(approvals->stored().empty());
    // The clock is not advanced after Forget. Unlike a reset from elsewhere, the tab's own action
    // updates its list at once.
    EXPECT_TRUE(listed().empty());
    model->disappeared();
}

} // namespace
} // namespace ov::presentation::desktop_control_allowance_test
