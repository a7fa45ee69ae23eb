// The set-up page's facade and the General section over a controller of fakes.

#include "application/account/DisplayAccountScenario.h"
#include "application/account/DisplayAccountSetupFacade.h"

namespace ov::display_account_setup_facade_test {
namespace {

using namespace ov::display_account_scenario;

// Records the panes in the order they were asked for and reports each one as opened, so no
// settings program is started by a test.
class RecordingOpener final : public SystemSettingsOpener {
public:
    asio::awaitable<bool> open(SystemSettingsPane pane) override {
        panes.push_back(pane);
        co_return true;
    }
    SettingsPaneOpening opening(SystemSettingsPane) const override { return SettingsPaneOpening::settingsProgram; }
    std::vector<SystemSettingsPane> panes;
};

// The base constructor has already built and started the controller when this one runs, so the
// facade is made over a live controller that has not yet read the machine's facts.
struct FacadeScenario : Scenario {
    explicit FacadeScenario(std::optional<DisplayAccountRecord> atLaunch = std::nullopt)
        : Scenario(Role::display, std::move(atLaunch)) {
        facade = LiveDisplayAccountSetupFacade::make(
            step.executor(), controller,
            {[this]() -> asio::awaitable<void> {
                 ++moves;
                 co_return;
             },
             [this]() -> asio::awaitable<void> {
                 ++whenOpened;
                 co_return;
             }},
            opener, true);
        // Lets whatever the facade queued while being made run before the test takes its first
        // snapshot.
        step.runReady();
    }
    ~FacadeScenario() {
        // This body runs before the base destructor, so the facade is released before the
        // controller it watches. The executor then runs while the opener and the counters, which
        // the facade's hooks use, still exist.
        facade.reset();
        step.runReady();
    }
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<LiveDisplayAccountSetupFacade> facade;
    int moves = 0;
    int whenOpened = 0;
};

TEST(DisplayAccountSetupFacade, TheSnapshotFollowsTheControllerFromBeforeTheFirstReadToTheRestart) {
    FacadeScenario scenario;
    // With no facts read, the list of blockers is empty because nothing is known yet, not because
    // nothing stands in the way. canSetUp() must therefore stay false until isChecked is true.
    auto first = scenario.facade->snapshot();
    EXPECT_FALSE(first.isChecked);
    EXPECT_TRUE(first.blockers.empty());
    EXPECT_TRUE(first.changes.empty());
    EXPECT_EQ(first.diskEncryptionOn, std::nullopt);
    EXPECT_EQ(first.settingsApp, SettingsAppStyle::systemSettings);
    EXPECT_FALSE(first.canSetUp());
    EXPECT_TRUE(first.canMoveToInstalledPlace);

    // appeared() is a plain call, not a coroutine to await: it leaves its work on the executor,
    // and the read takes place only in runReady().
    scenario.facade->appeared();
    EXPECT_EQ(scenario.reader->reads, 0) << "appeared() returns before the controller handles it";
    scenario.step.runReady();
    EXPECT_EQ(scenario.reader->reads, 1);
    EXPECT_TRUE(scenario.facade->snapshot().isChecked);
    EXPECT_TRUE(scenario.facade->snapshot().canSetUp());
    EXPECT_EQ(scenario.facade->snapshot().changes, DisplayAccountChanges::of(readyFacts()));

    // The offer to start the display when the application is opened depends on the flow the step
    // belongs to: adding a display hides it, the first run shows it.
    scenario.run(scenario.controller->beginStep(OnboardingFlow::addDisplay));
    EXPECT_FALSE(scenario.facade->snapshot().offersWhenOpened);
    scenario.run(scenario.controller->beginStep(OnboardingFlow::firstRun));
    EXPECT_TRUE(scenario.facade->snapshot().offersWhenOpened);

    // The installer's exception has to end up in the outcome: run() expects the facade's setUp()
    // to finish without an error. The failure must be reset below, or the second attempt would
    // fail in the same way.
    scenario.installer->failure = DisplayAccountChangeFailure::failedPartly;
    scenario.run(scenario.facade->setUp({"set up"}));
    EXPECT_EQ(scenario.facade->snapshot().outcome, DisplayAccountSetupOutcome::failed(DisplayAccountChangeFailure::failedPartly));
    EXPECT_TRUE(scenario.facade->snapshot().canSetUp()) << "a failure leaves another try open";
    scenario.installer->failure.reset();
    scenario.run(scenario.facade->setUp({"set up"}));
    EXPECT_EQ(scenario.facade->snapshot().outcome, DisplayAccountSetupOutcome::restarting());
    // Success closes the set-up, unlike a failure: once a restart is under way, a second attempt
    // must not be possible.
    EXPECT_FALSE(scenario.facade->snapshot().canSetUp());
}

TEST(DisplayAccountSetupFacade, FactsDecideTheSettingsNameTheOldAccountAndTheBlockers) {
    struct Case {
        std::string name;
        std::function<void(DisplayAccountFacts&)> facts;
        SettingsAppStyle settingsApp;
        std::vector<DisplayAccountBlocker> blockers;
    };
    // The settings program changes its name between the versions of the first two cases, 12.6 and
    // 13.0. The third sets no version, and the facts' default then reads as the older name, while
    // a snapshot with no facts at all gives the newer one, as the test above expects.
    const std::vector<Case> cases = {
        {"an older settings program", [](auto& f) { f.systemVersion = {12, 6, 0}; }, SettingsAppStyle::systemPreferences, {}},
        {"a newer one", [](auto& f) { f.systemVersion = {13, 0, 0}; }, SettingsAppStyle::systemSettings, {}},
        {"disk encryption on", [](auto& f) { f.diskEncryptionOn = true; }, SettingsAppStyle::systemPreferences,
         {DisplayAccountBlocker::diskEncryptionOn}},
    };
    for (const auto& c : cases) {
        DisplayAccountSetupState state;
        auto facts = readyFacts();
        // Each case starts from the ready facts and alters one of them, so a blocker in the result
        // comes from that change alone.
        c.facts(facts);
        state.facts = facts;
        // The static form works from the given state alone, so no controller or executor is needed
        // here.
        const auto snapshot = LiveDisplayAccountSetupFacade::snapshot(state, false);
        EXPECT_EQ(snapshot.settingsApp, c.settingsApp) << c.name;
        EXPECT_EQ(snapshot.blockers, c.blockers) << c.name;
    }
    // One state is altered step by step. The old account is `toDelete` while the recorded account
    // exists and `deleted` once it is gone, but the flag comes first: without showsOldAccount the
    // result is empty whatever the facts say.
    DisplayAccountSetupState showing;
    showing.showsOldAccount = true;
    showing.facts = factsWithRecord(true);
    EXPECT_EQ(LiveDisplayAccountSetupFacade::snapshot(showing, false).oldAccount, OldDisplayAccount::toDelete);
    showing.facts = factsWithRecord(false);
    EXPECT_EQ(LiveDisplayAccountSetupFacade::snapshot(showing, false).oldAccount, OldDisplayAccount::deleted);
    showing.showsOldAccount = false;
    EXPECT_EQ(LiveDisplayAccountSetupFacade::snapshot(showing, false).oldAccount, std::nullopt);
    showing.isStopping = true;
    EXPECT_FALSE(LiveDisplayAccountSetupFacade::snapshot(showing, false).isBusy) << "a stop does not make the page busy";
    EXPECT_TRUE(GeneralDisplayAccount::owner(nullptr).section().isChecked) << "no controller: the Display account itself";
}

TEST(DisplayAccountSetupFacade, IntentsReachTheirPlacesAndTryAgainEndsAfterTheRead) {
    FacadeScenario scenario;
    scenario.run(scenario.facade->turnOffDiskEncryption());
    scenario.run(scenario.facade->openUsersAndGroups());
    // The vector compares the order as well as the panes, so each call has to open its own pane
    // and no other.
    EXPECT_EQ(scenario.opener->panes, (std::vector{SystemSettingsPane::diskEncryption, SystemSettingsPane::usersAndGroups}));
    scenario.run(scenario.facade->moveToInstalledPlace());
    scenario.run(scenario.facade->useWhenOpenedInstead());
    EXPECT_EQ(scenario.moves, 1);
    EXPECT_EQ(scenario.whenOpened, 1);
    scenario.run(scenario.facade->tryAgain());
    // appeared() was not called in this scenario, so the one read is that of tryAgain(). The call
    // ends only after the read, which is why isReading is already false.
    EXPECT_EQ(scenario.reader->reads, 1);
    EXPECT_FALSE(scenario.facade->snapshot().isReading);
}

TEST(GeneralDisplayAccount, TheSectionTellsOwnersWhatTheirAccountDoesAndTheAccountItselfWhatItIs) {
    const auto inside = GeneralDisplayAccount::session();
    EXPECT_EQ(inside.section().status, DisplayAccountStatus{DisplayAccountStatus::ThisIsTheDisplayAccount{}});
    EXPECT_TRUE(inside.section().isChecked);
    EXPECT_TRUE(inside.section().canStop);
    EXPECT_FALSE(inside.holdsOpenAtLogin());

    // Only the record is passed, as what was known at launch. The reader still reports a machine
    // without one, so the status below comes from the launch record and not from a read.
    FacadeScenario scenario(factsWithRecord(true).record);
    const auto owner = GeneralDisplayAccount::owner(scenario.controller);
    EXPECT_EQ(owner.section().status, DisplayAccountStatus{DisplayAccountStatus::Ready{}}) << "a record at launch, unread";
    EXPECT_TRUE(owner.holdsOpenAtLogin());
    EXPECT_FALSE(owner.section().isChecked);

    scenario.reader->current = factsWithRecord(true);
    scenario.run(scenario.controller->refresh(false));
    // A section is a copy of the moment it is asked for, so it has to be fetched again after each
    // change.
    auto section = owner.section();
    EXPECT_EQ(section.status, DisplayAccountStatus{DisplayAccountStatus::Ready{}});
    EXPECT_TRUE(section.canStop);
    EXPECT_TRUE(section.accountExists);
    // The stop fails with the account left in place. The reader is switched around it: no account
    // while the stop runs, the account again for the refresh after it.
    scenario.installer->failure = DisplayAccountChangeFailure::accountKept;
    scenario.reader->current = factsWithRecord(false);
    scenario.run(scenario.controller->stop({"stop"}));
    scenario.reader->current = factsWithRecord(true);
    scenario.run(scenario.controller->refresh(false));
    section = owner.section();
    // accountKept outlasts the later refresh, so it is remembered from the failed stop, while
    // `toDelete` follows from the newest facts, in which the account exists.
    EXPECT_TRUE(section.accountKept);
    EXPECT_EQ(section.oldAccount, OldDisplayAccount::toDelete);

    // Once facts without a record have been read, they outweigh the record given at launch: the
    // account counts as not set up and no longer holds the open-at-login setting.
    scenario.reader->current = readyFacts();
    scenario.run(scenario.controller->refresh(false));
    EXPECT_EQ(owner.section().status, DisplayAccountStatus{DisplayAccountStatus::NotSetUp{DisplayAccountAvailability::available()}});
    EXPECT_FALSE(owner.holdsOpenAtLogin());
}

} // namespace
} // namespace ov::display_account_setup_facade_test
