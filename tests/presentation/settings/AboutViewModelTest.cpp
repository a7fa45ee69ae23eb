/*
 * Covers the about page at two levels. The state tests build the view state directly from a
 * snapshot and a predicate telling which intents are running, and check the update line, its
 * action and the merged acknowledgements. The view model tests drive a model against a fake facade
 * on a hand-run executor and main queue, so a test decides when work runs and, through the
 * facade's gate, when a call returns.
 */
#include "presentation/settings/AboutViewModel.h"

#include "SettingsFacadeFakes.h"
#include "core/concurrency/StepExecutor.h"
#include "text/AboutWording.h"

#include <gtest/gtest.h>

namespace ov::presentation::about_view_model_test {
namespace {

using namespace testing;
using Kind = AboutViewState::UpdateAction::Kind;
using Calls = std::vector<std::string>;

// Serves both as the app's own version and as the version an update offers.
const AppVersion v2{MarketingVersion(2, 0, 0), 20};

TEST(AboutViewStateTest, UpdateLineAndActionByStatus) {
    struct Case {
        const char* name;
        UpdateStatus status;
        bool hasLine;
        std::optional<Kind> kind;
        bool prominent;
        bool busyAlone;         // with no intent running
        bool busyWithItsIntent; // while its intent runs
    };
    const Case cases[] = {
        {"available", UpdateStatus::available(v2), true, Kind::install, true, false, true},
        {"downloading", UpdateStatus::downloading(v2), true, Kind::install, true, true, true},
        {"ready to install", UpdateStatus::readyToInstall(v2), true, Kind::install, true, false, true},
        {"installing", UpdateStatus::installing(v2), true, Kind::install, true, true, true},
        {"disabled", UpdateStatus::disabled(), true, std::nullopt, false, false, false},
        {"not checked", UpdateStatus::notChecked(), false, Kind::check, false, false, true},
        {"checking", UpdateStatus::checking(), true, Kind::check, false, true, true},
        {"up to date", UpdateStatus::upToDate(), true, Kind::check, false, false, true},
        {"failed", UpdateStatus::failed(), true, Kind::check, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AboutSnapshot snapshot{v2, c.status, {}};
        const AboutViewState idle(snapshot, {}, false, [](AboutIntent) { return false; });
        EXPECT_EQ(idle.version, AboutWording::version(v2));
        EXPECT_EQ(idle.updateLine, AboutWording::updateLine(c.status));
        EXPECT_EQ(idle.updateLine.has_value(), c.hasLine);
        // Among these rows just the disabled status has no action, and that absence is what marks
        // updating as disabled.
        EXPECT_EQ(idle.isUpdateDisabled, !c.kind);
        ASSERT_EQ(idle.updateAction.has_value(), c.kind.has_value());
        if (!c.kind) {
            continue;
        }
        EXPECT_EQ(idle.updateAction->kind, *c.kind);
        EXPECT_EQ(idle.updateAction->title, *AboutWording::updateActionTitle(c.status));
        EXPECT_EQ(idle.updateAction->isProminent, c.prominent);
        EXPECT_EQ(idle.updateAction->isBusy, c.busyAlone);
        const auto own = *c.kind == Kind::install ? AboutIntent::installUpdate : AboutIntent::checkForUpdates;
        // Busy comes from the status or from the action's own intent. This predicate reports that
        // one intent as running; the next reports the others, which must leave the flag as the
        // status alone sets it.
        const AboutViewState running(snapshot, {}, false, [&](AboutIntent i) { return i == own; });
        EXPECT_EQ(running.updateAction->isBusy, c.busyWithItsIntent);
        const AboutViewState otherRunning(snapshot, {}, false, [&](AboutIntent i) { return i != own; });
        EXPECT_EQ(otherRunning.updateAction->isBusy, c.busyAlone) << "another intent does not make it busy";
    }
}

TEST(AboutViewStateTest, AcknowledgementsMergeByComponent) {
    const Acknowledgement a{"A", "MIT", "a", std::nullopt}, b{"B", "BSD", "b", std::nullopt};
    const Acknowledgement otherA{"A", "GPL", "different", std::nullopt};
    struct Case {
        std::vector<Acknowledgement> builtIn, reported, merged;
    };
    // Built-in entries come first and win by component: otherA is dropped although its licence
    // differs from a's. Repeats within one list stay, as both b entries in the first row show.
    const Case cases[] = {
        {{}, {a, b, b}, {a, b, b}},
        {{a}, {otherA, b}, {a, b}},
        {{a, a}, {b}, {a, a, b}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutViewState::acknowledgementsOf(c.builtIn, c.reported), c.merged);
    }
}

class AboutViewModelTest : public ::testing::Test {
protected:
    void make(UpdateStatus status) {
        facade = std::make_shared<AboutFacadeFake>(step.executor(), AboutSnapshot{v2, status, {}});
        model = AboutViewModel::make(facade, {}, {main, step.executor()});
        settle();
    }
    void settle() {
        // Work on either queue can add work to the other, so the loop ends when a pass finds both
        // empty. The sum runs both each time, where a logical or could skip the second.
        while (step.runReady() + main.pump() > 0) {
        }
    }
    void publish(UpdateStatus status) {
        facade->published.setValue(AboutSnapshot{v2, status, {}});
        settle();
    }
    void TearDown() override {
        // Releases the model while both queues still exist, then runs whatever work that leaves
        // behind.
        model.reset();
        settle();
    }

    StepExecutor step;
    ManualMainQueue main;
    std::shared_ptr<AboutFacadeFake> facade;
    std::shared_ptr<AboutViewModel> model;
};

TEST_F(AboutViewModelTest, BusyOrAbsentActionStartsNothing) {
    for (const auto& status : {UpdateStatus::disabled(), UpdateStatus::downloading(v2), UpdateStatus::installing(v2),
                               UpdateStatus::checking()}) {
        make(status);
        EXPECT_FALSE(model->performUpdateAction());
        settle();
        EXPECT_TRUE(facade->calls.empty());
    }
}

TEST_F(AboutViewModelTest, CheckStaysBusyUntilTheFacadeReturns) {
    make(UpdateStatus::upToDate());
    // The closed gate keeps the facade's call from returning, which holds the intent in progress.
    facade->gate.close();
    EXPECT_TRUE(model->performUpdateAction());
    EXPECT_TRUE(model->state().updateAction->isBusy);
    EXPECT_FALSE(model->performUpdateAction()) << "a second press does nothing";
    // The status goes through checking and back to up to date while the call is still held, so
    // busy here rests on the running intent and not on the status.
    publish(UpdateStatus::checking());
    publish(UpdateStatus::upToDate());
    EXPECT_TRUE(model->state().updateAction->isBusy) << "the intent has not returned";
    facade->gate.open();
    settle();
    EXPECT_FALSE(model->state().updateAction->isBusy);
    EXPECT_EQ(facade->calls, Calls{"checkForUpdates"});

    publish(UpdateStatus::available(v2));
    facade->gate.close();
    EXPECT_TRUE(model->performUpdateAction());
    publish(UpdateStatus::downloading(v2));
    EXPECT_TRUE(model->state().updateAction->isBusy);
    EXPECT_TRUE(model->state().updateAction->isProminent);
    facade->gate.open();
    settle();
    EXPECT_EQ(facade->calls, (Calls{"checkForUpdates", "installUpdate"}));
}

TEST_F(AboutViewModelTest, WebsiteRunsEveryTimeAndStaysBusyUntilTheLastReturns) {
    make(UpdateStatus::notChecked());
    facade->gate.close();
    // Unlike the update action, a second press is not refused while the first call is held.
    model->openWebsite();
    model->openWebsite();
    settle();
    EXPECT_EQ(facade->calls, (Calls{"openWebsite", "openWebsite"}));
    EXPECT_TRUE(model->state().isWebsiteBusy);
    facade->gate.releaseWaiting();
    settle();
    EXPECT_FALSE(model->state().isWebsiteBusy);
}

TEST_F(AboutViewModelTest, AcknowledgementsSheetSurvivesNewSnapshots) {
    make(UpdateStatus::notChecked());
    model->showAcknowledgements();
    const Acknowledgement reported{"Codec", "LGPL", "notice", std::nullopt};
    // The new snapshot replaces the list, but whether the sheet is open belongs to the model and
    // must survive it.
    facade->published.setValue(AboutSnapshot{v2, UpdateStatus::notChecked(), {reported}});
    settle();
    EXPECT_TRUE(model->state().isShowingAcknowledgements);
    EXPECT_EQ(model->state().acknowledgements, std::vector<Acknowledgement>{reported});
    model->acknowledgementsAppeared();
    model->dismissAcknowledgements();
    EXPECT_FALSE(model->state().isShowingAcknowledgements);
    // Checked without a settle, so the view has to be counted during the call itself.
    EXPECT_EQ(facade->acknowledgementViews, 1);
}

} // namespace
} // namespace ov::presentation::about_view_model_test
