/*
 * Checks how the presenter turns an onboarding snapshot plus the activities currently running into
 * what the screen shows: footer buttons, progress, and a page with title, message, hero picture
 * and body. The path is the same for the step tests: build a step, wrap it with snapshotOf, pass
 * it through present, then read the result directly or through stepPage. Expected texts come from
 * the wording functions, so rewording a text leaves these tests passing, while showing the wrong
 * text for a state fails them. The last two tests skip the snapshot and check the link heroes and
 * the intents directly.
 */
#include "presentation/onboarding/OnboardingPresenter.h"

#include "text/CableWording.h"
#include "text/CommonWording.h"
#include "text/MenuWording.h"
#include "text/OnboardingStepWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"
#include "text/StageWording.h"

#include <gtest/gtest.h>

namespace ov::presentation {
namespace {

using A = OnboardingActivity::Kind;
using Intent = OnboardingIntent;
using Line = LinkAppearance::Line;
using Tone = LinkAppearance::Tone;
using Badge = LinkAppearance::Badge;

// Builds an activity that carries neither a settings pane nor an installation ID. Activities tied
// to a pane or a display are written out in full in the tests, because that extra value takes part
// in the comparison.
OnboardingActivity activity(A kind) { return {kind, std::nullopt, std::nullopt}; }

/// The display program's first run: welcome, control and files, cable, waiting.
const std::vector<OnboardingStep> firstRun{OnboardingStep::welcome, OnboardingStep::controlAndFiles,
                                           OnboardingStep::cable, OnboardingStep::waiting};

// Puts any step content into a snapshot that can go both ways by default, so a test sets only what
// it is about. The step list is firstRun whatever the content, so content such as the role step is
// shown without being in the list. Fields not set here keep their defaults; a test that needs
// another value changes the returned snapshot before presenting it.
OnboardingSnapshot snapshotOf(OnboardingStepContent::Case content, bool canGoBack = true, bool canContinue = true) {
    OnboardingSnapshot snapshot;
    snapshot.steps = firstRun;
    snapshot.content.value = std::move(content);
    snapshot.canGoBack = canGoBack;
    snapshot.canContinue = canContinue;
    return snapshot;
}

// Runs the presenter once and returns the finished presentation by value, so it outlives the
// temporary presenter. The last constructor argument is false for every test that comes through
// here.
OnboardingPresentation present(const OnboardingSnapshot& snapshot, OnboardingActivities running = {}) {
    return OnboardingPresenter(snapshot, std::move(running), false).presentation();
}

// Returns a reference into p, so the presentation must be kept in a local for as long as the page,
// or a pointer into its body, is used. When the page is not a step page, the shared empty page is
// returned instead, so the caller's comparisons fail rather than a null pointer being followed.
const OnboardingStepPage& stepPage(const OnboardingPresentation& p) {
    static const OnboardingStepPage none;
    return p.page.step() ? *p.page.step() : none;
}

// The ID is new on each call, so two peers with the same name are still different installations.
// Tests that use this compare the name only.
RememberedPeer peer(std::string name) { return RememberedPeer{InstallationID::random(), std::move(name)}; }

// The rule behind the table: a button whose own activity runs is busy but stays enabled, while the
// opposite direction is disabled. Whether a button exists at all depends on the step and on
// canGoBack.
TEST(OnboardingPresenterTest, FooterButtonsFollowTheSnapshotAndTheRunningIntents) {
    struct Case {
        const char* what;
        OnboardingStepContent::Case content;
        bool canGoBack;
        bool canContinue;
        OnboardingActivities running;
        // Expected: back shown / enabled / busy, primary shown / enabled / busy.
        bool back, backEnabled, backBusy;
        // Enabled and busy are separate flags, and a busy button still counts as enabled. What
        // stops a second press is Action::isActionable, checked in the last test.
        bool primary, primaryEnabled, primaryBusy;
    };
    // For example, with goingForward running on a step that can go both ways, back is shown but
    // disabled, and primary is enabled and busy. With goingBack it is the reverse. Setting up
    // later disables back yet leaves primary as it was. canContinue false greys primary out
    // without removing it; the waiting step removes it even though canContinue is true.
    const Case cases[] = {
        {"welcome, nothing running", OnboardingStepContent::Welcome{}, false, true, {}, false, false, false, true, true, false},
        {"control and files, can go both ways", OnboardingControlAndFilesStep{}, true, true, {}, true, true, false, true, true, false},
        {"cannot continue yet", OnboardingControlAndFilesStep{}, true, false, {}, true, true, false, true, false, false},
        {"going forward: back disabled, primary busy", OnboardingControlAndFilesStep{}, true, true,
         {activity(A::goingForward)}, true, false, false, true, true, true},
        {"going back: back busy, primary disabled", OnboardingCableStep{}, true, true, {activity(A::goingBack)}, true, true,
         true, true, false, false},
        {"setting up later: back disabled", OnboardingCableStep{}, true, true, {activity(A::settingUpLater)}, true, false,
         false, true, true, false},
        {"waiting: no primary, back as the snapshot says", OnboardingWaitingStep{}, true, true, {}, true, true, false, false,
         false, false},
        {"waiting without back", OnboardingWaitingStep{}, false, true, {}, false, false, false, false, false, false},
        {"display account: continue as on any step", OnboardingStepContent::DisplayAccount{}, false, true, {}, false,
         false, false, true, true, false},
    };
    for (const auto& c : cases) {
        const auto p = present(snapshotOf(c.content, c.canGoBack, c.canContinue), c.running);
        // An assertion rather than an expectation, because the optional is dereferenced next. A
        // failure ends the whole test, so later rows of the table are not run.
        ASSERT_EQ(p.back.has_value(), c.back) << c.what;
        if (c.back) {
            EXPECT_EQ(p.back->title, CommonWording::backTitle()) << c.what;
            EXPECT_EQ(p.back->intent, Intent::goToPreviousStep()) << c.what;
            EXPECT_EQ(p.back->isEnabled, c.backEnabled) << c.what;
            EXPECT_EQ(p.back->isBusy, c.backBusy) << c.what;
        }
        ASSERT_EQ(p.primary.has_value(), c.primary) << c.what;
        if (c.primary) {
            EXPECT_EQ(p.primary->title, CommonWording::continueTitle()) << c.what;
            EXPECT_EQ(p.primary->intent, Intent::goToNextStep()) << c.what;
            EXPECT_EQ(p.primary->isEnabled, c.primaryEnabled) << c.what;
            EXPECT_EQ(p.primary->isBusy, c.primaryBusy) << c.what;
        }
        // No step in this table offers the remote-control link, whatever is running.
        EXPECT_FALSE(p.remoteControlLink) << c.what;
    }
}

// The last step keeps the primary button and changes only its title from the usual continue text,
// which the footer test checks for the other steps.
TEST(OnboardingPresenterTest, DoneStepIsTitledDone) {
    const auto p = present(snapshotOf(OnboardingDoneStep{}));
    EXPECT_EQ(p.primary->title, CommonWording::doneTitle());
}

// The current step is found by looking up the content's step in the snapshot's list.
TEST(OnboardingPresenterTest, ProgressCountsTheSteps) {
    struct Case {
        const char* what;
        std::vector<OnboardingStep> steps;
        OnboardingStepContent::Case content;
        // Counts from zero, while the spoken label counts from one: the cable is at index 2 of
        // firstRun, so current is 2 and the label says step 3 of 4.
        int current;
        int count;
        std::string label;
    };
    // The role step is not in firstRun, so it falls back to index 0 and is read out as 1 of 4.
    // With an empty list the index is still 0, and the label is formed from 1 and 0: the one-based
    // number is not limited to the count, and nothing is divided or looked up.
    const Case cases[] = {
        {"the cable is the third of four", firstRun, OnboardingCableStep{}, 2, 4, AccessibilityWording::stepProgress(3, 4)},
        {"a step not in the list counts as the first", firstRun, OnboardingRoleStep{}, 0, 4,
         AccessibilityWording::stepProgress(1, 4)},
        {"no steps", {}, OnboardingStepContent::Welcome{}, 0, 0, AccessibilityWording::stepProgress(1, 0)},
    };
    for (const auto& c : cases) {
        auto snapshot = snapshotOf(c.content);
        // Replaces the firstRun list that snapshotOf put in, which is what lets the last case run
        // with no steps at all.
        snapshot.steps = c.steps;
        const auto p = present(snapshot);
        EXPECT_EQ(p.progress.current, c.current) << c.what;
        EXPECT_EQ(p.progress.count, c.count) << c.what;
        EXPECT_EQ(p.progress.accessibilityLabel, c.label) << c.what;
    }
}

// With no suggested role the message is the one for a computer. Title and hero do not depend on
// the role, and the page has no body under the message.
TEST(OnboardingPresenterTest, WelcomeUsesTheSuggestedRolesMessage) {
    struct Case {
        std::optional<Role> suggested;
        Role messageOf;
    };
    for (const auto& c : {Case{std::nullopt, Role::computer}, Case{Role::display, Role::display}}) {
        const auto p = present(snapshotOf(OnboardingStepContent::Welcome{c.suggested}));
        EXPECT_EQ(stepPage(p).title, OnboardingWording::welcomeTitle());
        EXPECT_EQ(stepPage(p).message, OnboardingWording::welcomeMessage(c.messageOf));
        EXPECT_EQ(stepPage(p).hero, OnboardingHero::symbol("display", StepHeroStyle::accent));
        EXPECT_TRUE(stepPage(p).content.as<OnboardingStepBody::None>());
    }
}

// Where this desktop cannot take a computer's input at all (no XTest, or a Wayland session), nothing
// could grant desktop control: the row says why in its caption and offers no button.
TEST(OnboardingPresenterTest, ADesktopThatCannotTakeInputSaysWhyWithNoButton) {
    // The second value is a word the caption must contain, so the user can tell which of the two
    // gaps applies.
    const std::pair<DesktopInputGap, const char*> gaps[] = {{DesktopInputGap::noXTest, "XTest"},
                                                            {DesktopInputGap::wayland, "Wayland"}};
    for (const auto& [gap, named] : gaps) {
        SCOPED_TRACE(named);
        OnboardingControlAndFilesStep step;
        // Without the gap this permission would give the row a button that asks for it, as the
        // next test shows. The gap has to win over the permission.
        step.desktopControl = AccessibilityPermission::notGranted;
        step.desktopInputGap = gap;
        // Any value, even false, makes the file-sharing row appear; an empty optional would leave
        // a single row and fail the size check below.
        step.sharesFiles = false;
        const auto p = present(snapshotOf(step));
        const auto* body = stepPage(p).content.as<OnboardingStepBody::ControlAndFiles>();
        ASSERT_TRUE(body);
        ASSERT_EQ(body->rows.size(), 2u) << "file sharing stays offered";
        const auto& control = body->rows[0];
        EXPECT_EQ(control.title, ControlAndFilesWording::controlTitle());
        EXPECT_EQ(control.caption, PermissionsWording::desktopInputGap(gap));
        // The comparison above uses the same wording function as the presenter, so it cannot
        // notice a vague text. This search checks the words themselves.
        EXPECT_NE(control.caption.find(named), std::string::npos) << control.caption;
        EXPECT_EQ(control.status, OnboardingPermissionItem::Status(OnboardingPermissionItem::Neutral{
                                      PermissionsWording::desktopControlUnavailable()}));
    }
}

// The desktop-control row is always first, and a file-sharing row follows only when the sharing
// state is known. Granted permission shows a plain status, missing permission shows a button, and
// sharing shows a switch.
TEST(OnboardingPresenterTest, ControlAndFilesRowsFollowPermissionAndSharing) {
    struct Case {
        const char* what;
        AccessibilityPermission control;
        std::optional<bool> sharesFiles;
        std::size_t rows;
        bool granted;
        // The intent carries the state to change to, not the present one: with sharing on, the
        // switch shows on and sends setSharesFiles(false). Empty means there is no second row to
        // check.
        std::optional<Intent> switchSends;
    };
    const Case cases[] = {
        {"not granted, sharing unknown: one row with a button", AccessibilityPermission::notGranted, std::nullopt, 1, false,
         std::nullopt},
        {"granted, sharing on: the switch turns it off", AccessibilityPermission::granted, true, 2, true,
         Intent::setSharesFiles(false)},
        {"sharing off: the switch turns it on", AccessibilityPermission::notGranted, false, 2, false,
         Intent::setSharesFiles(true)},
    };
    for (const auto& c : cases) {
        OnboardingControlAndFilesStep step;
        step.desktopControl = c.control;
        step.sharesFiles = c.sharesFiles;
        // The desktop-control request never shows busy, even while it runs.
        const auto p = present(snapshotOf(step), {activity(A::requestingDesktopControl)});
        // This reference, and the body and status taken from it below, all point into p, which
        // lives until the end of the loop pass.
        const auto& page = stepPage(p);
        EXPECT_EQ(page.title, ControlAndFilesWording::title()) << c.what;
        EXPECT_EQ(page.hero, OnboardingHero::symbol("sparkles", StepHeroStyle::accent)) << c.what;
        const auto* body = page.content.as<OnboardingStepBody::ControlAndFiles>();
        ASSERT_TRUE(body) << c.what;
        ASSERT_EQ(body->rows.size(), c.rows) << c.what;
        EXPECT_EQ(body->note, ControlAndFilesWording::note()) << c.what;
        const auto& control = body->rows[0].status;
        if (c.granted) {
            EXPECT_EQ(control, OnboardingPermissionItem::Status(OnboardingPermissionItem::Granted{OnboardingWording::allowedTitle()}))
                << c.what;
        } else {
            // The status is a variant, so get_if gives null when the row holds another kind of
            // control, and the assertion then stops before it is dereferenced.
            const auto* ask = std::get_if<OnboardingPermissionItem::AskAction>(&control);
            ASSERT_TRUE(ask) << c.what;
            EXPECT_EQ(ask->action.intent, Intent::requestDesktopControlPermission()) << c.what;
            // The activity for this very request is running, yet the button stays idle and
            // enabled. This differs from the footer buttons and the cable action, which turn busy
            // for their own activity.
            EXPECT_FALSE(ask->action.isBusy) << c.what;
            EXPECT_TRUE(ask->action.isEnabled) << c.what;
        }
        if (c.switchSends) {
            const auto* toggle = std::get_if<OnboardingPermissionItem::SwitchControl>(&body->rows[1].status);
            ASSERT_TRUE(toggle) << c.what;
            EXPECT_EQ(toggle->isOn, *c.sharesFiles) << c.what;
            EXPECT_EQ(toggle->intent, *c.switchSends) << c.what;
        }
    }
}

// Goes through the cable states with nobody else holding the cable. Title, message, tips and
// button titles must match the wording for the state, and the presenter adds the hero, the tip
// symbols and the intent.
TEST(OnboardingPresenterTest, CablePageFollowsTheCable) {
    struct Case {
        const char* what;
        CableState cable;
        OnboardingHero hero;
        // The settings pane the page's button should open. It is compared only when it is set and
        // a button exists; whether a button exists is decided by CableWording::actionTitle and
        // checked separately.
        std::optional<SystemSettingsPane> actionPane;
    };
    const auto hero = [](OnboardingPresenter::LinkState s) { return OnboardingPresenter::hero(s); };
    using S = OnboardingPresenter::LinkState;
    // The problem hero goes with states the user can fix in settings: a missing or disabled
    // service leads to the network pane, a pending approval to the privacy pane. A link still
    // configuring counts as searching, not as a problem. A cable without Thunderbolt is drawn as a
    // USB network connection, and the last three states all look unconnected.
    const Case cases[] = {
        {"linked", CableState::linked({}), hero(S::connected(LinkKind::thunderbolt)), std::nullopt},
        {"configuring", CableState::linkedNotReady(LinkNotReadyReason::configuring), hero(S::searching()), std::nullopt},
        {"service missing", CableState::linkedNotReady(LinkNotReadyReason::serviceMissing), hero(S::problem()),
         SystemSettingsPane::network},
        {"service disabled", CableState::linkedNotReady(LinkNotReadyReason::serviceDisabled), hero(S::problem()),
         SystemSettingsPane::network},
        {"plugged, not Thunderbolt", CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort),
         hero(S::connected(LinkKind::usbNetwork)), std::nullopt},
        {"awaiting approval", CableState::awaitingAccessoryApproval(), hero(S::problem()),
         SystemSettingsPane::privacyAndSecurity},
        {"no hardware", CableState::noThunderboltHardware(), hero(S::notConnected()), std::nullopt},
        {"no cable", CableState::none(), hero(S::notConnected()), std::nullopt},
        {"unknown", CableState::unknown(), hero(S::notConnected()), std::nullopt},
    };
    for (const auto& c : cases) {
        // The empty second member means no other peer is using the cable. With a peer in it the
        // page changes altogether, as CableHeldByOthersOffersOnlyTheNetwork shows.
        OnboardingCableStep step{c.cable, {}};
        const auto p = present(snapshotOf(step));
        const auto& page = stepPage(p);
        EXPECT_EQ(page.title, CableWording::title(c.cable)) << c.what;
        EXPECT_EQ(page.message, CableWording::message(c.cable)) << c.what;
        EXPECT_EQ(page.hero, c.hero) << c.what;
        const auto* body = page.content.as<OnboardingCableBody>();
        ASSERT_TRUE(body) << c.what;
        const auto texts = CableWording::tips(c.cable);
        ASSERT_EQ(body->tips.size(), texts.size()) << c.what;
        // Symbols are matched to tips by position, and the list may be shorter than the tips. With
        // three tips and two symbols, the third tip, index 2, gets info.circle. Changing the order
        // of one list means changing the other too.
        const auto symbols = OnboardingPresenter::tipSymbols(c.cable);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(body->tips[i].text, texts[i]) << c.what;
            EXPECT_EQ(body->tips[i].symbolName, i < symbols.size() ? symbols[i] : "info.circle") << c.what << " tip " << i;
        }
        EXPECT_EQ(body->action.has_value(), CableWording::actionTitle(c.cable).has_value()) << c.what;
        if (body->action && c.actionPane) {
            EXPECT_EQ(body->action->intent, Intent::openSystemSettings(*c.actionPane)) << c.what;
        }
        EXPECT_EQ(body->alternative.has_value(), CableWording::alternativeTitle(c.cable).has_value()) << c.what;
    }
}

// The activity of opening settings carries the pane, and the button is busy only when that pane is
// its own. For a pending approval the button opens privacyAndSecurity, so opening the network pane
// elsewhere must leave it idle.
TEST(OnboardingPresenterTest, CableActionIsBusyOnlyForItsPane) {
    OnboardingCableStep step{CableState::awaitingAccessoryApproval(), {}};
    const auto other = present(snapshotOf(step), {{A::openingSystemSettings, SystemSettingsPane::network, std::nullopt}});
    const auto mine = present(snapshotOf(step), {{A::openingSystemSettings, SystemSettingsPane::privacyAndSecurity, std::nullopt}});
    ASSERT_TRUE(stepPage(mine).content.as<OnboardingCableBody>()->action);
    EXPECT_FALSE(stepPage(other).content.as<OnboardingCableBody>()->action->isBusy);
    EXPECT_TRUE(stepPage(mine).content.as<OnboardingCableBody>()->action->isBusy);
}

// When another computer uses the cable, its name replaces the cable's own title and message, the
// tips and the settings button disappear, and using the network is the one way left.
TEST(OnboardingPresenterTest, CableHeldByOthersOffersOnlyTheNetwork) {
    struct Case {
        CableState cable;
        const char* badge;
    };
    // Two cables, to show that the badge still follows the kind of link. The tone stays neutral
    // even for a working Thunderbolt link, which would be positive if it were free.
    for (const auto& c : {Case{CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort), "cable.connector"},
                          Case{CableState::linked({}), "bolt.fill"}}) {
        OnboardingCableStep step{c.cable, {peer("Studio")}};
        const auto p = present(snapshotOf(step), {activity(A::goingForward)});
        const auto& page = stepPage(p);
        EXPECT_EQ(page.title, CableWording::usedBy("Studio"));
        EXPECT_EQ(page.message, CableWording::usedByMessage());
        const auto* link = std::get_if<OnboardingHero::Link>(&page.hero.value);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->appearance, (LinkAppearance{Line::solid, Tone::neutral, Badge::symbol(c.badge)}));
        const auto* body = page.content.as<OnboardingCableBody>();
        EXPECT_TRUE(body->tips.empty());
        EXPECT_FALSE(body->action);
        ASSERT_TRUE(body->alternative);
        EXPECT_EQ(body->alternative->intent, Intent::useNetworkInstead());
        // Using the network instead and going to the next step have the same activity, so
        // goingForward makes this button busy as well as the primary one.
        EXPECT_TRUE(body->alternative->isBusy) << "busy while anything goes forward";
    }
}

// The button is offered when the snapshot allows it and the step is one that has it. Its own
// activity makes it busy; the other activities in the table disable it.
TEST(OnboardingPresenterTest, SetUpLaterIsTheCableStepsSecondary) {
    struct Case {
        const char* what;
        bool canSetUpLater;
        OnboardingActivities running;
        // The last two values are read only when the button is shown, so their values in the "not
        // offered" row have no effect.
        bool shown, enabled, busy;
    };
    const Case cases[] = {
        {"not offered", false, {}, false, false, false},
        {"offered", true, {}, true, true, false},
        {"running", true, {activity(A::settingUpLater)}, true, true, true},
        {"disabled while going back", true, {activity(A::goingBack)}, true, false, false},
        {"disabled while going forward", true, {activity(A::goingForward)}, true, false, false},
        {"disabled while choosing a display", true, {{A::choosingDisplay, std::nullopt, InstallationID::random()}}, true,
         false, false},
    };
    for (const auto& c : cases) {
        auto snapshot = snapshotOf(OnboardingCableStep{});
        snapshot.canSetUpDisplayLater = c.canSetUpLater;
        const auto p = present(snapshot, c.running);
        ASSERT_EQ(p.secondary.has_value(), c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(p.secondary->intent, Intent::setUpDisplayLater()) << c.what;
            EXPECT_EQ(p.secondary->isEnabled, c.enabled) << c.what;
            EXPECT_EQ(p.secondary->isBusy, c.busy) << c.what;
        }
    }
    // The snapshot allows setting up later, but the waiting step still shows no such button: the
    // flag alone is not enough.
    auto waiting = snapshotOf(OnboardingWaitingStep{});
    waiting.canSetUpDisplayLater = true;
    EXPECT_FALSE(present(waiting).secondary) << "only the cable and connect steps have it";
}

// A notice says why the display cannot be found and turns the hero into a problem. Notes are
// quieter lines under the page, two of which are always there.
TEST(OnboardingPresenterTest, WaitingPageNoticesAndNotes) {
    const auto hidden = DisplayVisibility::hidden(DisplayHiddenReason::registrationRefused);
    struct Case {
        const char* what;
        DisplayVisibility visibility;
        LocalNetworkAccess localNetwork;
        bool opensAtLoginNote;
        // The reason expected in the notice. It may come from the visibility itself or from the
        // local-network permission, so it is not simply a copy of the visibility above.
        std::optional<DisplayHiddenReason> notice;
        bool noticeHasAction;
        bool localNetworkNote;
    };
    // A visible display with denied local-network access still gets a notice, with the reason
    // localNetworkDenied and a button to the settings. A refused registration gets a notice
    // without a button. Permission that is still undetermined gives only a note, and not even that
    // when the display is hidden, since the notice is then the thing to read.
    const Case cases[] = {
        {"announcing, nothing to say", DisplayVisibility::announcing(), LocalNetworkAccess::allowed, false, std::nullopt,
         false, false},
        {"local network not yet asked", DisplayVisibility::visible(), LocalNetworkAccess::undetermined, true, std::nullopt,
         false, true},
        {"hidden display: a notice and never the local-network note", hidden, LocalNetworkAccess::undetermined, false,
         DisplayHiddenReason::registrationRefused, false, false},
        {"visible but local network denied: the notice with its settings button", DisplayVisibility::visible(),
         LocalNetworkAccess::denied, false, DisplayHiddenReason::localNetworkDenied, true, false},
    };
    for (const auto& c : cases) {
        OnboardingWaitingStep step;
        step.visibility = c.visibility;
        step.localNetwork = c.localNetwork;
        step.opensAtLoginNote = c.opensAtLoginNote;
        const auto p = present(snapshotOf(step));
        const auto& page = stepPage(p);
        EXPECT_EQ(page.title, OnboardingWording::waitingTitle()) << c.what;
        EXPECT_EQ(page.message, OnboardingWording::waitingMessage()) << c.what;
        EXPECT_EQ(page.hero, OnboardingPresenter::hero(c.notice ? OnboardingPresenter::LinkState::problem()
                                                                : OnboardingPresenter::LinkState::searching()))
            << c.what;
        const auto* body = page.content.as<OnboardingWaitingBody>();
        ASSERT_TRUE(body) << c.what;
        // The whole list is compared, so the order counts: caption, locked note, local-network
        // note, login note. The second case expects all four; the first expects only the two set
        // here.
        std::vector<std::string> notes{OnboardingWording::waitingCaption(), OnboardingWording::displayLockedNote()};
        if (c.localNetworkNote) {
            notes.push_back(OnboardingWording::displayLocalNetworkNote());
        }
        if (c.opensAtLoginNote) {
            notes.push_back(OnboardingWording::opensAtLoginNote());
        }
        EXPECT_EQ(body->notes, notes) << c.what;
        ASSERT_EQ(body->notice.has_value(), c.notice.has_value()) << c.what;
        if (c.notice) {
            const WaitingScreenNotice notice{WaitingScreenNotice::NotVisible{*c.notice}};
            // The expected text is built with the step's own settingsApp, the same value the
            // presenter was given, so that part of the wording agrees.
            EXPECT_EQ(body->notice->message, StageWording::notice(notice, step.settingsApp)) << c.what;
            ASSERT_EQ(body->notice->action.has_value(), c.noticeHasAction) << c.what;
            if (c.noticeHasAction) {
                EXPECT_EQ(body->notice->action->intent, Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy));
            }
        }
    }
}

// A computer that is running its speed test takes over the waiting page: the message names it, the
// hero shows measuring, and the notes give way to a progress body. The primary button stays away
// although snapshotOf allows continuing.
TEST(OnboardingPresenterTest, WaitingPageWhileAComputerMeasuresTheLink) {
    OnboardingWaitingStep step;
    step.computer = peer("Studio");
    step.computerSpeedTest = ProgressFraction(0.4);
    const auto p = present(snapshotOf(step));
    const auto& page = stepPage(p);
    EXPECT_EQ(page.message, OnboardingWording::testingMessage("Studio"));
    EXPECT_EQ(page.hero, OnboardingPresenter::hero(OnboardingPresenter::LinkState::measuring()));
    ASSERT_TRUE(page.content.as<OnboardingStepBody::Testing>());
    EXPECT_DOUBLE_EQ(page.content.as<OnboardingStepBody::Testing>()->progress, 0.4);
    EXPECT_FALSE(p.primary);
}

TEST(OnboardingPresenterTest, RoleAndDisplayStartCards) {
    OnboardingRoleStep role;
    role.suggestedRole = Role::display;
    // The selected role differs from the suggested one and is also unavailable, so the three marks
    // can be told apart. The recommended tag follows the suggestion, the selection stays on the
    // computer card, and being unavailable adds a reason without clearing the selection.
    role.selectedRole = Role::computer;
    role.computerAvailability = ComputerRoleAvailability::unavailable(ComputerRoleUnavailableReason::virtualDisplayInterfaceMissing());
    const auto rolePresentation = present(snapshotOf(role));
    const auto* roles = stepPage(rolePresentation).content.as<OnboardingStepBody::Roles>();
    ASSERT_TRUE(roles);
    ASSERT_EQ(roles->options.size(), 2u);
    EXPECT_EQ(roles->options[0].role, Role::display);
    EXPECT_TRUE(roles->options[0].recommendedTag);
    EXPECT_FALSE(roles->options[0].unavailableReason);
    EXPECT_TRUE(roles->options[1].isSelected);
    EXPECT_TRUE(roles->options[1].unavailableReason);

    struct Case {
        std::optional<DisplayAccountAvailability> availability;
        bool reason;
    };
    // An availability not yet known is treated like an available one: the second card carries a
    // reason only once the account is known to be unavailable. The first card is selected by
    // default, since no choice is set here, and never has a reason in these cases.
    for (const auto& c : {Case{std::nullopt, false}, Case{DisplayAccountAvailability::available(), false},
                          Case{DisplayAccountAvailability::unavailable(DisplayAccountUnavailableReason::managed), true}}) {
        OnboardingDisplayStartStep start;
        start.availability = c.availability;
        const auto startPresentation = present(snapshotOf(start));
        const auto* body = stepPage(startPresentation).content.as<OnboardingStepBody::DisplayStart>();
        ASSERT_TRUE(body);
        ASSERT_EQ(body->options.size(), 2u);
        EXPECT_TRUE(body->options[0].isSelected);
        EXPECT_FALSE(body->options[0].unavailableReason);
        EXPECT_EQ(body->options[1].unavailableReason.has_value(), c.reason);
    }
}

TEST(OnboardingPresenterTest, PagesWithoutAColumn) {
    OnboardingRemoteAccessStep remote;
    remote.accessibility = AccessibilityStatus{AccessibilityPermission::notGranted, false};
    const auto p = present(snapshotOf(remote));
    ASSERT_TRUE(std::holds_alternative<OnboardingPage::RemoteAccess>(p.page.value));
    EXPECT_TRUE(std::get<OnboardingPage::RemoteAccess>(p.page.value).asksForAccessibility);
    EXPECT_TRUE(std::holds_alternative<OnboardingPage::DisplayAccount>(
        present(snapshotOf(OnboardingStepContent::DisplayAccount{})).page.value));
}

// Fixes the line, tone, badge and spoken value for each link state listed. The other tests take
// their expected heroes from OnboardingPresenter::hero, so this is where the drawing itself is
// checked.
TEST(OnboardingPresenterTest, LinkHeroes) {
    using S = OnboardingPresenter::LinkState;
    struct Case {
        S state;
        LinkAppearance appearance;
        std::string value;
    };
    // Among connected links, only Thunderbolt is solid and positive; Wi-Fi, Ethernet and USB
    // network are dotted and neutral. A link in use by someone else is solid but neutral and is
    // read out as not connected, because it is not connected to this device. So appearance and
    // spoken value must be checked together.
    const Case cases[] = {
        {S::inUse(LinkKind::deviceCable), {Line::solid, Tone::neutral, Badge::symbol("cable.connector")},
         AccessibilityWording::linkNotConnectedValue()},
        {S::inUse(LinkKind::thunderbolt), {Line::solid, Tone::neutral, Badge::symbol("bolt.fill")},
         AccessibilityWording::linkNotConnectedValue()},
        {S::connected(LinkKind::thunderbolt), {Line::solid, Tone::positive, Badge::symbol("bolt.fill")},
         AccessibilityWording::linkConnectedValue(LinkKind::thunderbolt)},
        {S::connected(LinkKind::wifi), {Line::dotted, Tone::neutral, Badge::symbol("wifi")},
         AccessibilityWording::linkConnectedValue(LinkKind::wifi)},
        {S::connected(LinkKind::ethernet), {Line::dotted, Tone::neutral, Badge::symbol("network")},
         AccessibilityWording::linkConnectedValue(LinkKind::ethernet)},
        {S::connected(LinkKind::usbNetwork), {Line::dotted, Tone::neutral, Badge::symbol("cable.connector")},
         AccessibilityWording::linkConnectedValue(LinkKind::usbNetwork)},
        {S::notConnected(), {Line::dashed, Tone::neutral, Badge::none()}, AccessibilityWording::linkNotConnectedValue()},
        {S::searching(), {Line::dashed, Tone::neutral, Badge::progress()}, AccessibilityWording::linkSearchingValue()},
        {S::measuring(), {Line::flowing, Tone::neutral, Badge::none()}, AccessibilityWording::linkMeasuringValue()},
        {S::problem(), {Line::dashed, Tone::warning, Badge::symbol("exclamationmark.triangle.fill")},
         AccessibilityWording::linkProblemValue()},
    };
    for (const auto& c : cases) {
        // The two numbers printed on failure are the state's kind and link, which identify the row
        // since these cases have no description.
        EXPECT_EQ(OnboardingPresenter::hero(c.state), OnboardingHero::link(c.appearance, c.value))
            << static_cast<int>(c.state.kind) << "/" << static_cast<int>(c.state.link);
    }
    EXPECT_EQ(OnboardingSymbol::heroMetrics("sparkles"), (OnboardingSymbol::HeroMetrics{47, 46.5}));
    EXPECT_EQ(OnboardingSymbol::heroMetrics("display"), (OnboardingSymbol::HeroMetrics{72, 77}));
}

// An intent's activity is what the presenter compares with the running ones to mark buttons busy.
// Intents that only change a choice have none, so they never make a button busy.
TEST(OnboardingIntentTest, ActivitiesOfTheIntents) {
    EXPECT_FALSE(Intent::chooseRole(Role::display).activity());
    EXPECT_FALSE(Intent::chooseConnection(ConnectionChoice::cable).activity());
    EXPECT_FALSE(Intent::chooseDisplayStart(DisplayStartChoice::atPowerOn).activity());
    // These three all move forward and share one activity, so starting one shows progress on any
    // button for the others. This is what the network button in the cable tests relies on.
    EXPECT_EQ(Intent::goToNextStep().activity(), Intent::useNetworkInstead().activity());
    EXPECT_EQ(Intent::goToNextStep().activity(), Intent::useForRemoteControl().activity());
    const auto a = InstallationID::random();
    const auto b = InstallationID::random();
    // The display's ID is part of the activity, so choosing one display does not look like
    // choosing another. The settings pane works the same way below.
    EXPECT_NE(Intent::chooseDisplay(a).activity(), Intent::chooseDisplay(b).activity());
    EXPECT_EQ(Intent::chooseDisplay(a).activity(), Intent::chooseDisplay(a).activity());
    EXPECT_NE(Intent::openSystemSettings(SystemSettingsPane::network).activity(),
              Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy).activity());
    int sent = 0;
    // Enabled and busy at once, the state a footer button has while its own activity runs. It must
    // not be actionable, and performing it must not reach the handler, so the counter stays at 0.
    const Action busy{"Go", true, true, Intent::goToNextStep(), std::nullopt};
    EXPECT_FALSE(busy.isActionable());
    busy.titledAction([&](const Intent&) { ++sent; }).performIfActionable();
    EXPECT_EQ(sent, 0);
    // A copy that differs only in its accessibility label must compare unequal, so equality has to
    // cover the label as well as the visible title and intent.
    Action labelled = busy;
    labelled.accessibilityLabel = "Go on";
    EXPECT_NE(labelled, busy);
}

} // namespace
} // namespace ov::presentation
