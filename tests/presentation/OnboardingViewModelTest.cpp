/*
 * Drives an OnboardingViewModel against a preview facade that records the intents it receives.
 * Work waits in a StepExecutor and a ManualMainQueue, and the tests drain both by hand through
 * Scene::settle. That lets a test look at the model twice: after perform has taken an intent but
 * before its call has returned, and again once everything has run. Snapshots travel the other way:
 * setSnapshot on the facade, then settle, then read snapshot or presentation on the model.
 */
#include "presentation/onboarding/OnboardingViewModel.h"

#include "application/onboarding/OnboardingPreviewFacade.h"
#include "core/concurrency/StepExecutor.h"

#include <gtest/gtest.h>

namespace ov::presentation {
namespace {

using Intent = OnboardingIntent;
using Received = OnboardingPreviewFacade::Intent;
using A = OnboardingActivity::Kind;

// The content alternative carries the step; no other field names it. A step without a case of its
// own, waiting included, gets the welcome content.
OnboardingSnapshot at(OnboardingStep step) {
    OnboardingSnapshot snapshot;
    snapshot.steps = {OnboardingStep::welcome, OnboardingStep::controlAndFiles, OnboardingStep::cable,
                      OnboardingStep::waiting};
    switch (step) {
    case OnboardingStep::controlAndFiles:
        snapshot.content.value = OnboardingControlAndFilesStep{};
        break;
    case OnboardingStep::cable:
        snapshot.content.value = OnboardingCableStep{};
        break;
    default:
        snapshot.content.value = OnboardingStepContent::Welcome{};
        break;
    }
    // Tests that read presentation().back publish a later step first, because welcome cannot go
    // back.
    snapshot.canGoBack = step != OnboardingStep::welcome;
    snapshot.canContinue = true;
    return snapshot;
}

// Member order matters here: step and main must exist before the constructor hands them to
// OnboardingViewModel::make, and destruction in reverse order lets the model go before the facade
// and the queues.
struct Scene {
    explicit Scene(OnboardingActivities pressing = {})
        : facade(std::make_shared<OnboardingPreviewFacade>(at(OnboardingStep::welcome))),
          model(OnboardingViewModel::make(facade, {main, step.executor()}, std::move(pressing))) {
        // The callback captures this, so a Scene has to stay where it was built. It also has to
        // outlive a model that a running intent still holds after model.reset().
        model->onChange = [this] { ++changes; };
    }
    /// Runs the facade's tasks and the main queue until nothing is left.
    void settle() {
        // The sum makes both queues run in every pass; with || a busy executor would skip the main
        // queue. Either queue may fill the other, so the loop ends after a pass in which neither
        // had work.
        while (step.runReady() + main.pump() > 0) {
        }
    }
    // The argument serves as a type tag. The values inside it are ignored, so ChooseRole{} matches
    // a received ChooseRole with any role.
    std::size_t count(const auto& kind) const {
        return static_cast<std::size_t>(std::count_if(facade->receivedIntents.begin(), facade->receivedIntents.end(),
                                                      [&](const Received& r) { return std::holds_alternative<std::decay_t<decltype(kind)>>(r.value); }));
    }

    StepExecutor step;
    ManualMainQueue main;
    std::shared_ptr<OnboardingPreviewFacade> facade;
    std::shared_ptr<OnboardingViewModel> model;
    int changes = 0;
};

// The second intent is sent before settle, while the first is still running. Going forward and
// using the network instead share one activity, so the second is refused; two settings panes count
// as two activities, so both run.
TEST(OnboardingViewModelTest, AnIntentWhoseActivityRunsIsDropped) {
    struct Case {
        const char* what;
        Intent first;
        Intent second;
        bool secondRuns;
    };
    const Case cases[] = {
        {"continue pressed twice", Intent::goToNextStep(), Intent::goToNextStep(), false},
        {"network instead while going forward", Intent::goToNextStep(), Intent::useNetworkInstead(), false},
        {"two panes", Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy),
         Intent::openSystemSettings(SystemSettingsPane::network), true},
        {"back while going forward: another activity", Intent::goToNextStep(), Intent::goToPreviousStep(), true},
    };
    for (const auto& c : cases) {
        // A fresh scene per row starts with an empty receivedIntents, which makes the totals of 1
        // and 2 exact.
        Scene scene;
        EXPECT_TRUE(scene.model->perform(c.first)) << c.what;
        EXPECT_EQ(scene.model->perform(c.second), c.secondRuns) << c.what;
        scene.settle();
        // A refused intent is dropped rather than postponed: draining the queues still leaves one
        // received intent.
        EXPECT_EQ(scene.facade->receivedIntents.size(), c.secondRuns ? 2u : 1u) << c.what;
        EXPECT_TRUE(scene.model->activities().empty()) << c.what << ": every activity ends with its call";
        // Once the first returned, the same intent runs again.
        EXPECT_TRUE(scene.model->perform(c.first)) << c.what;
    }
}

TEST(OnboardingViewModelTest, RunningIntentShowsBusyUntilTheFacadeReturns) {
    Scene scene;
    scene.facade->setSnapshot(at(OnboardingStep::controlAndFiles));
    scene.settle();
    ASSERT_TRUE(scene.model->perform(Intent::goToNextStep()));
    // The lines below dereference both buttons, so a missing one has to stop the test here.
    ASSERT_TRUE(scene.model->presentation().primary && scene.model->presentation().back);
    EXPECT_TRUE(scene.model->presentation().primary->isBusy);
    EXPECT_FALSE(scene.model->presentation().back->isEnabled);
    // Taken after perform, so changes announced at the start of the intent are not counted; the
    // increase checked below comes from its end.
    const int before = scene.changes;
    scene.settle();
    EXPECT_FALSE(scene.model->presentation().primary->isBusy);
    EXPECT_TRUE(scene.model->presentation().back->isEnabled);
    EXPECT_GT(scene.changes, before) << "the end of an intent is announced";
}

TEST(OnboardingViewModelTest, ChoiceIntentsRunAtAnyTimeAndNeverCountAsRunning) {
    Scene scene;
    ASSERT_TRUE(scene.model->perform(Intent::goToNextStep()));
    // For a choice, false does not mean dropped. The intent still reaches the facade, as the
    // counts after settle show, but it starts no activity.
    EXPECT_FALSE(scene.model->perform(Intent::chooseRole(Role::display)));
    EXPECT_FALSE(scene.model->perform(Intent::chooseDisplayStart(DisplayStartChoice::atPowerOn)));
    EXPECT_FALSE(scene.model->perform(Intent::chooseConnection(ConnectionChoice::network)));
    // The single activity is the goToNextStep from the start of the test.
    EXPECT_EQ(scene.model->activities().size(), 1u);
    scene.settle();
    EXPECT_EQ(scene.count(Received::ChooseRole{}), 1u);
    EXPECT_EQ(scene.count(Received::ChooseDisplayStart{}), 1u);
    EXPECT_EQ(scene.count(Received::ChooseConnection{}), 1u);
}

TEST(OnboardingViewModelTest, LocalNetworkFlagTurnsOnOnceTheRequestReturns) {
    Scene scene;
    ASSERT_TRUE(scene.model->perform(Intent::of(Intent::Kind::requestLocalNetworkAccess)));
    // Sending the request is not enough; the flag waits for the facade's call to return, which
    // happens in settle.
    EXPECT_FALSE(scene.model->hasAskedForLocalNetwork());
    scene.settle();
    EXPECT_TRUE(scene.model->hasAskedForLocalNetwork());
    // A later, unrelated intent must not clear the flag.
    scene.model->perform(Intent::goToNextStep());
    scene.settle();
    EXPECT_TRUE(scene.model->hasAskedForLocalNetwork());
}

// A report needs a visible screen and a step not yet reported during this appearance. The count
// goes 0 while hidden, 1 on appearing, still 1 after a change within the step, 2 for the cable
// step and 3 after hiding and showing.
TEST(OnboardingViewModelTest, StepIsReportedOncePerAppearanceAndChange) {
    Scene scene;
    scene.facade->setSnapshot(at(OnboardingStep::controlAndFiles));
    scene.settle();
    EXPECT_EQ(scene.count(Received::Appeared{}), 0u) << "not on screen: stored, not reported";
    EXPECT_EQ(scene.model->snapshot().step(), OnboardingStep::controlAndFiles);
    scene.model->screenAppeared();
    scene.settle();
    EXPECT_EQ(scene.count(Received::Appeared{}), 1u);
    // Differs from the last snapshot in canContinue, so the model receives a real change while the
    // step stays the same.
    scene.facade->setSnapshot([] {
        auto s = at(OnboardingStep::controlAndFiles);
        s.canContinue = false;
        return s;
    }());
    scene.settle();
    EXPECT_EQ(scene.count(Received::Appeared{}), 1u) << "the same step is not reported again";
    scene.facade->setSnapshot(at(OnboardingStep::cable));
    scene.settle();
    EXPECT_EQ(scene.count(Received::Appeared{}), 2u);
    // No settle in between: hiding and showing back to back is enough to have the same step
    // reported again.
    scene.model->screenDisappeared();
    scene.model->screenAppeared();
    scene.settle();
    ASSERT_EQ(scene.count(Received::Appeared{}), 3u) << "hiding and showing reports again";
    EXPECT_EQ(std::get<Received::Appeared>(scene.facade->receivedIntents.back().value).step, OnboardingStep::cable);
}

TEST(OnboardingViewModelTest, PressedActivitiesStayUntilSomethingEndsThem) {
    // This activity is handed in at construction and has no call behind it, so settle cannot
    // finish it. A new snapshot does not end it either: back stays busy and the same intent is
    // refused.
    Scene scene({{A::goingBack, std::nullopt, std::nullopt}});
    scene.facade->setSnapshot(at(OnboardingStep::cable));
    scene.settle();
    EXPECT_TRUE(scene.model->presentation().back->isBusy);
    EXPECT_FALSE(scene.model->perform(Intent::goToPreviousStep()));
}

TEST(OnboardingViewModelTest, SnapshotsAfterTheModelIsGoneAreDroppedAndRunningIntentsKeepItAlive) {
    Scene scene;
    std::weak_ptr<OnboardingViewModel> weak = scene.model;
    scene.model->perform(Intent::goToNextStep());
    // Drops the test's own reference. The running call keeps the model alive until settle lets it
    // return.
    scene.model.reset();
    EXPECT_FALSE(weak.expired()) << "the running intent holds the model";
    scene.settle();
    EXPECT_TRUE(weak.expired());
    // Publishing now reaches no model.
    scene.facade->setSnapshot(at(OnboardingStep::cable));
    scene.settle();
    EXPECT_EQ(scene.count(Received::GoToNextStep{}), 1u);
}

TEST(OnboardingViewModelTest, FacadeOutlivesItsOwnerWhileTheModelHoldsIt) {
    Scene scene;
    std::weak_ptr<OnboardingPreviewFacade> facade = scene.facade;
    // From here scene.facade is null, so scene.count must not be used; the test goes through the
    // weak pointer instead.
    scene.facade.reset();
    ASSERT_FALSE(facade.expired());
    scene.model->perform(Intent::goToNextStep());
    scene.settle();
    EXPECT_EQ(facade.lock()->receivedIntents.size(), 1u);
    scene.model.reset();
    // Lets any queued work that still holds the facade finish before its end is checked.
    scene.settle();
    EXPECT_TRUE(facade.expired());
}

} // namespace
} // namespace ov::presentation
