// The computer role's connect and speed-test pages: choosing a display, following the search, and
// measuring the link with the quality choice that follows.
#include "presentation/onboarding/OnboardingPresenter.h"

#include "core/common/Overloaded.h"
#include "text/CommonWording.h"
#include "text/ConnectWording.h"
#include "text/LinkWording.h"
#include "text/QualityWording.h"
#include "text/SpeedTestWording.h"
#include "text/StatusWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

#include <chrono>

namespace ov::presentation {

using Intent = OnboardingIntent;

namespace {

// The device kind is tested first, so the model family counts only for a computer. A tablet or
// phone returns before the second switch, whatever family it reports.
std::string displayChoiceSymbol(const OnboardingDisplayChoice& choice) {
    switch (choice.device) {
    case DeviceKind::iPad: return "ipad";
    case DeviceKind::iPhone: return "iphone";
    case DeviceKind::computer: break;
    }
    switch (choice.display.modelFamily) {
    case ComputerModelFamily::iMac: return "desktopcomputer";
    case ComputerModelFamily::macBookPro:
    case ComputerModelFamily::macBookAir:
    case ComputerModelFamily::macBook: return "laptopcomputer";
    // These families have no symbol of their own and leave the switch for the general "display"
    // symbol.
    case ComputerModelFamily::macMini:
    case ComputerModelFamily::macStudio:
    case ComputerModelFamily::macPro:
    case ComputerModelFamily::other: break;
    }
    return "display";
}

// Converts to seconds as a double, which keeps the fraction of a second. speedTestPage passes the
// result to the wording of the untested state.
WallClockDate onboardingNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return WallClockDate::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

std::string onboardingLocale() { return TextCatalog::own().presentationLocale(); }

// qualityChoice walks this array, so it sets both which levels are offered and their order. A new
// level has to be added here to appear.
constexpr QualityLevel qualityLevelsInOrder[] = {QualityLevel::low, QualityLevel::medium, QualityLevel::high, QualityLevel::highest};

} // namespace

std::vector<OnboardingTip> OnboardingPresenter::connectedTips(const OnboardingConnectStep& step) const {
    std::vector<OnboardingTip> tips;
    tips.reserve(step.connectedDisplays.size());
    for (const auto& display : step.connectedDisplays) {
        tips.push_back({"checkmark.circle", ConnectWording::alreadyConnected(display.name)});
    }
    return tips;
}

// The wording decides whether there is a button: a state without an action title gives none. When
// local network access is denied the button opens the privacy pane; in the other states it repeats
// the search.
std::optional<Action> OnboardingPresenter::connectAction(const PeerSearchState& state) const {
    auto title = ConnectWording::actionTitle(state);
    if (!title) {
        return std::nullopt;
    }
    auto intent = state.kind == PeerSearchState::Kind::localNetworkDenied
                      ? Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy)
                      : Intent::of(Intent::Kind::searchAgain);
    return intentAction(std::move(*title), std::move(intent));
}

OnboardingStepPage OnboardingPresenter::choicePage(const OnboardingConnectStep& step) const {
    OnboardingConnectBody body;
    // The general tip comes first, followed by one tip for each display already connected.
    body.tips = {{"display", ConnectWording::notInListTip()}};
    for (auto& tip : connectedTips(step)) {
        body.tips.push_back(std::move(tip));
    }
    // Once a choice is under way every button is disabled, but only the chosen one is busy,
    // because the activity carries the display's ID. With three displays and the second one
    // picked, all three are disabled and the second alone shows busy.
    const bool choosing = isChoosingDisplay();
    for (const auto& choice : step.choices) {
        const auto intent = Intent::chooseDisplay(choice.display.installationID);
        // The visible title is the same on each button, so the accessibility label adds the
        // display's name to tell them apart.
        body.choices.push_back({displayChoiceSymbol(choice), choice.display.name, LinkWording::name(choice.link),
                                Action{ConnectWording::connectButtonTitle(), !choosing, busy(intent), intent,
                                       ConnectWording::connectLabel(choice.display.name)}});
    }
    return {ConnectWording::chooseTitle(), ConnectWording::chooseMessage(), hero(LinkState::notConnected()),
            {std::move(body)}};
}

// The first matching case wins, so the order matters: displays to choose from, then a search for a
// further display, an idle reason, a display that does not answer, and last the plain search page.
// Moving a test changes what shows when several conditions hold.
OnboardingStepPage OnboardingPresenter::connectPage(const OnboardingConnectStep& step) const {
    if (!step.choices.empty()) {
        return choicePage(step);
    }
    // Applies only when something is connected already; a first search, with no connected display,
    // falls through to the later cases.
    if (step.search == PeerSearchState::searching() && !step.connectedDisplays.empty()) {
        return {ConnectWording::lookingForAnotherTitle(), ConnectWording::lookingForAnotherMessage(),
                hero(LinkState::searching()), {OnboardingConnectBody{std::nullopt, {}, connectedTips(step), std::nullopt}}};
    }
    const std::string displayName =
        step.display ? step.display->name : CommonWording::otherComputer(std::nullopt);
    if (step.idleReason) {
        const IdleReason& reason = *step.idleReason;
        const bool notFound = reason.kind == IdleReason::Kind::notFound;
        // A not-found reason overrides the search state for the title. If `step.search` still says
        // searching while the reason is `notFound`, the page shows the not-found title, matching
        // the message chosen below.
        const PeerSearchState shown = notFound ? PeerSearchState::notFound() : step.search;
        std::optional<std::string> message;
        if (notFound) {
            message = ConnectWording::message(PeerSearchState::notFound(), step.linkLocal.verdict, step.linkLocal.canRepair,
                                              step.linkLocal.repairDidNotHelp, step.ipv6OffDisplay);
        }
        // Catches two cases: a reason other than `notFound`, and a `notFound` for which the
        // wording has no message. The page therefore has a status line in both.
        if (!message) {
            message = StatusWording::line(reason, displayName, false);
        }
        // The button is built directly rather than through connectAction, so an idle page offers a
        // new search even if the search state has no action title.
        return {ConnectWording::title(shown, displayName), std::move(message), hero(LinkState::notConnected()),
                {OnboardingConnectBody{std::nullopt, {}, {},
                                       intentAction(CommonWording::tryAgainTitle(), Intent::of(Intent::Kind::searchAgain))}}};
    }
    // The title and button still follow the search state; only the message and the tip speak of
    // the display that does not answer.
    if (step.notAnswering) {
        return {ConnectWording::title(step.search, displayName), StatusWording::notAnswering(displayName),
                hero(LinkState::notConnected()),
                {OnboardingConnectBody{std::nullopt,
                                       {},
                                       {{"arrow.clockwise", StatusWording::notAnsweringHint(*step.notAnswering, displayName)}},
                                       connectAction(step.search)}}};
    }
    return searchPage(step, displayName);
}

OnboardingStepPage OnboardingPresenter::searchPage(const OnboardingConnectStep& step, const std::string& displayName) const {
    const PeerSearchState& search = step.search;
    OnboardingConnectBody body;
    // The progress line is set only while connecting; otherwise it stays empty even if the search
    // has found a display.
    if (step.isConnecting) {
        body.progressLine = ConnectWording::progressLine(search);
    }
    body.tips = tips(ConnectWording::tips(search), {"display", "arrow.clockwise", "desktopcomputer", "bolt.fill"});
    body.action = connectAction(search);
    LinkState state = LinkState::notConnected();
    // Turns the search state into the picture's link state. A found display without a known link
    // is drawn as connected with `LinkKind::unknown`, and denied access is drawn as a problem, not
    // merely as not connected.
    switch (search.kind) {
    case PeerSearchState::Kind::found: state = LinkState::connected(search.link.value_or(LinkKind::unknown)); break;
    case PeerSearchState::Kind::searching: state = LinkState::searching(); break;
    case PeerSearchState::Kind::notFound: state = LinkState::notConnected(); break;
    case PeerSearchState::Kind::localNetworkDenied: state = LinkState::problem(); break;
    }
    return {ConnectWording::title(search, displayName),
            ConnectWording::message(search, step.linkLocal.verdict, step.linkLocal.canRepair, step.linkLocal.repairDidNotHelp,
                                    step.ipv6OffDisplay),
            hero(state), {std::move(body)}};
}

// Joins the parts from the left: for A, B and C the line is pair(pair(A, B), C). One part stands
// alone and no parts give an empty string.
std::string OnboardingPresenter::resultLine(const SpeedTestResult& result) {
    std::string line;
    bool first = true;
    for (const auto& part : SpeedTestWording::resultParts(result, onboardingLocale())) {
        // The flag, not an empty `line`, marks the first part, so an empty first part would still
        // be joined to the second.
        line = first ? part : ValueFormat::pair(line, part);
        first = false;
    }
    return line;
}

OnboardingQualityChoice OnboardingPresenter::qualityChoice(const OnboardingSpeedTestStep& step,
                                                           const SpeedTestResult& result) const {
    const QualitySelection& quality = step.quality;
    const std::string displayName = step.display ? step.display->name : CommonWording::otherComputer(std::nullopt);
    OnboardingQualityChoice choice;
    for (const auto level : qualityLevelsInOrder) {
        // Levels that are not available stay in the list, marked as such, and their note and limit
        // go into the description.
        const auto availability = quality.availability(level);
        choice.options.push_back(
            {level, QualityWording::name(level),
             QualityWording::optionDescription(level, availability, quality.note(level), quality.limit(level), displayName,
                                               ComputerPlatform::mac),
             availability.isAvailable()});
    }
    // The step's recommendation comes before the one in the test result, which is only the
    // fallback. If the step says high and the result medium, high is tagged, and also selected
    // while nothing is chosen. If the person has chosen low, low is selected and the tag stays on
    // high.
    const QualityLevel recommended = quality.recommendation ? quality.recommendation->level : result.recommendation;
    choice.recommended = recommended;
    choice.recommendedTag = QualityWording::recommendedTag();
    choice.selected = quality.choice.chosenLevel().value_or(recommended);
    // The activity does not record a level, so choosing any level marks the whole choice busy, not
    // one option.
    choice.isBusy = activities_.contains(OnboardingActivity{OnboardingActivity::Kind::choosingQuality, std::nullopt, std::nullopt});
    return choice;
}

// Each state of the test has its own handler, and std::visit needs one for every alternative: a
// new state does not compile until it is handled here. The return types are spelled out because a
// braced list gives the compiler nothing to deduce from.
OnboardingStepPage OnboardingPresenter::speedTestPage(const OnboardingSpeedTestStep& step) const {
    using Body = OnboardingSpeedTestBody;
    const SpeedTestState& state = step.speedTest;
    // The first test, a repeat and a retry after failure all send `testConnectionAgain`, so they
    // share one activity; only the title differs. The running page has no such button.
    const auto test = [&](std::string title) {
        return intentAction(std::move(title), Intent::of(Intent::Kind::testConnectionAgain));
    };
    return std::visit(
        Overloaded{
            [&](const SpeedTestState::NotTested&) -> OnboardingStepPage {
                return {SpeedTestWording::title(state),
                        SpeedTestWording::detail(state, onboardingNow(), std::nullopt, {}, onboardingLocale()),
                        hero(LinkState::notConnected()), {Body{Body::Start{test(CommonWording::testNowTitle())}}}};
            },
            [&](const SpeedTestProgress& progress) -> OnboardingStepPage {
                std::optional<OnboardingSpeedReadout> readout;
                // With no live rate yet the readout stays empty, while the progress fraction is
                // shown all the same.
                if (progress.liveRate) {
                    auto made = SpeedTestWording::readout(*progress.liveRate, onboardingLocale());
                    readout = OnboardingSpeedReadout{std::move(made.value), std::move(made.unit)};
                }
                return {SpeedTestWording::title(state), std::nullopt, hero(LinkState::measuring()),
                        {Body{Body::Running{progress.fraction.value(), std::move(readout), SpeedTestWording::durationCaption()}}}};
            },
            [&](const SpeedTestResult& result) -> OnboardingStepPage {
                return {SpeedTestWording::title(state), resultLine(result),
                        hero(LinkState::connected(result.measurement.link)),
                        {Body{Body::Result{qualityChoice(step, result), SpeedTestWording::airDropHint(result),
                                           test(SpeedTestWording::testAgainLinkTitle())}}}};
            },
            [&](const SpeedTestFailure& failure) -> OnboardingStepPage {
                return {SpeedTestWording::failureTitle(failure), SpeedTestWording::failureMessage(failure, std::nullopt),
                        hero(LinkState::problem()), {Body{Body::Retry{test(CommonWording::testAgainTitle())}}}};
            },
        },
        state.value());
}

} // namespace ov::presentation
