#include "presentation/onboarding/OnboardingPresenter.h"

#include "core/common/Overloaded.h"
#include "text/CableWording.h"
#include "text/CommonWording.h"
#include "text/MenuWording.h"
#include "text/OnboardingStepWording.h"
#include "text/OnboardingWording.h"
#include "text/PermissionsWording.h"
#include "text/RemoteAccessWording.h"
#include "text/StageWording.h"
#include "text/WaitingWording.h"

#include <algorithm>

namespace ov::presentation {

using Intent = OnboardingIntent;

OnboardingSymbol::HeroMetrics OnboardingSymbol::heroMetrics(const std::string& symbolName) {
    if (symbolName == "display") {
        return {72, 77};
    }
    if (symbolName == "checkmark.circle.fill") {
        return {64, 58};
    }
    if (symbolName == "rectangle.inset.filled.badge.record") {
        return {40, 46};
    }
    return {47, 46.5};
}

OnboardingPresenter::OnboardingPresenter(OnboardingSnapshot snapshot, OnboardingActivities activities,
                                         bool hasAskedForLocalNetwork)
    : snapshot_(std::move(snapshot)), activities_(std::move(activities)),
      hasAskedForLocalNetwork_(hasAskedForLocalNetwork) {}

bool OnboardingPresenter::busy(const OnboardingIntent& intent) const {
    const auto activity = intent.activity();
    return activity && activities_.contains(*activity);
}

bool OnboardingPresenter::isChoosingDisplay() const {
    return std::any_of(activities_.begin(), activities_.end(), [](const OnboardingActivity& a) {
        return a.kind == OnboardingActivity::Kind::choosingDisplay;
    });
}

OnboardingPresentation OnboardingPresenter::presentation() const {
    const auto& steps = snapshot_.steps;
    const auto found = std::find(steps.begin(), steps.end(), snapshot_.step());
    const auto index = found == steps.end() ? 0 : static_cast<int>(found - steps.begin());
    const auto count = static_cast<int>(steps.size());
    OnboardingPresentation presentation;
    presentation.progress = StepProgress(index, count, AccessibilityWording::stepProgress(index + 1, count));
    presentation.back = back();
    presentation.primary = primary();
    if (snapshot_.content.as<OnboardingCableStep>() || snapshot_.content.as<OnboardingConnectStep>()) {
        presentation.secondary = displayLaterSecondary();
    } else if (const auto* camera = snapshot_.content.as<OnboardingCameraStep>()) {
        presentation.secondary = cameraSecondary(*camera);
    } else if (const auto* sound = snapshot_.content.as<OnboardingSoundStep>()) {
        presentation.secondary = soundSecondary(*sound);
    }
    presentation.remoteControlLink = remoteControlLink();
    presentation.page = page();
    return presentation;
}

std::optional<Action> OnboardingPresenter::back() const {
    if (!snapshot_.canGoBack) {
        return std::nullopt;
    }
    return Action{CommonWording::backTitle(), !busy(Intent::goToNextStep()) && !busy(Intent::setUpDisplayLater()),
                  busy(Intent::goToPreviousStep()), Intent::goToPreviousStep(), std::nullopt};
}

std::optional<Action> OnboardingPresenter::primary() const {
    if (const auto* sound = snapshot_.content.as<OnboardingSoundStep>()) {
        return soundPrimary(*sound);
    }
    if (const auto* camera = snapshot_.content.as<OnboardingCameraStep>()) {
        return cameraPrimary(*camera);
    }
    if (snapshot_.content.as<OnboardingWaitingStep>()) {
        return std::nullopt;
    }
    const bool done = snapshot_.content.as<OnboardingDoneStep>() != nullptr;
    return Action{done ? CommonWording::doneTitle() : CommonWording::continueTitle(),
                  snapshot_.canContinue && !busy(Intent::goToPreviousStep()), busy(Intent::goToNextStep()),
                  Intent::goToNextStep(), std::nullopt};
}

std::optional<Action> OnboardingPresenter::remoteControlLink() const {
    if (!snapshot_.canUseForRemoteControl) {
        return std::nullopt;
    }
    return Action{RemoteFirstRunWording::macLinkTitle(), !busy(Intent::goToPreviousStep()),
                  busy(Intent::useForRemoteControl()), Intent::useForRemoteControl(), std::nullopt};
}

std::optional<Action> OnboardingPresenter::displayLaterSecondary() const {
    if (!snapshot_.canSetUpDisplayLater) {
        return std::nullopt;
    }
    return Action{DisplayLaterWording::setUpLaterTitle(),
                  !busy(Intent::goToPreviousStep()) && !busy(Intent::useNetworkInstead()) && !isChoosingDisplay(),
                  busy(Intent::setUpDisplayLater()), Intent::setUpDisplayLater(), std::nullopt};
}

OnboardingPage OnboardingPresenter::page() const {
    const auto stepPage = [](OnboardingStepPage page) { return OnboardingPage{std::move(page)}; };
    return std::visit(
        Overloaded{
            [&](const OnboardingStepContent::Welcome& welcome) {
                return stepPage({OnboardingWording::welcomeTitle(),
                                 OnboardingWording::welcomeMessage(welcome.suggestedRole.value_or(Role::computer)),
                                 OnboardingHero::symbol("display", StepHeroStyle::accent), {}});
            },
            [&](const OnboardingRoleStep& role) {
                return stepPage({OnboardingWording::roleTitle(), OnboardingWording::roleMessage(), OnboardingHero::none(),
                                 {OnboardingStepBody::Roles{{roleOption(Role::display, role), roleOption(Role::computer, role)}}}});
            },
            [&](const OnboardingDisplayStartStep& step) { return stepPage(displayStartPage(step)); },
            [&](const OnboardingControlAndFilesStep& step) { return stepPage(controlAndFilesPage(step)); },
            [&](const OnboardingCableStep& step) { return stepPage(cablePage(step)); },
            [&](const OnboardingWaitingStep& step) { return stepPage(waitingPage(step)); },
            [&](const OnboardingRemoteAccessStep& step) {
                const bool asks = step.accessibility && step.accessibility->permission == AccessibilityPermission::notGranted;
                return OnboardingPage{OnboardingPage::RemoteAccess{asks}};
            },
            [&](const OnboardingStepContent::DisplayAccount&) { return OnboardingPage{OnboardingPage::DisplayAccount{}}; },
            // The computer role's pages: never shown by this program.
            [&](const OnboardingPermissionsStep& step) { return stepPage(permissionsPage(step)); },
            [&](const OnboardingLinkChoiceStep& step) { return stepPage(linkChoicePage(step)); },
            [&](const OnboardingConnectStep& step) { return stepPage(connectPage(step)); },
            [&](const OnboardingSpeedTestStep& step) { return stepPage(speedTestPage(step)); },
            [&](const OnboardingSoundStep& step) { return stepPage(soundPage(step)); },
            [&](const OnboardingCameraStep& step) { return stepPage(cameraPage(step)); },
            [&](const OnboardingDoneStep& step) { return stepPage(donePage(step)); },
        },
        snapshot_.content.value);
}

OnboardingRoleOption OnboardingPresenter::roleOption(Role role, const OnboardingRoleStep& step) const {
    OnboardingRoleOption option;
    option.role = role;
    option.symbolName = role == Role::display ? "display" : "laptopcomputer";
    option.title = OnboardingWording::roleCardTitle(role);
    option.caption = OnboardingWording::roleCardCaption(role);
    if (step.suggestedRole == role) {
        option.recommendedTag = CommonWording::recommendedTitle();
    }
    option.isSelected = step.selectedRole == role;
    if (role == Role::computer && step.computerAvailability.unavailableReason) {
        option.unavailableReason = OnboardingWording::computerRoleUnavailable(*step.computerAvailability.unavailableReason);
    }
    return option;
}

OnboardingStepPage OnboardingPresenter::displayStartPage(const OnboardingDisplayStartStep& step) const {
    const auto option = [&](DisplayStartChoice choice, const char* symbol, std::string tag) {
        OnboardingChoiceOption o;
        o.choice = choice;
        o.symbolName = symbol;
        o.title = OnboardingWording::displayStartTitle(choice);
        o.caption = OnboardingWording::displayStartCaption(choice);
        o.tag = std::move(tag);
        o.isSelected = step.selected == choice;
        return o;
    };
    auto whenOpened = option(DisplayStartChoice::whenOpened, "cursorarrow.click", CommonWording::recommendedTitle());
    auto atPowerOn = option(DisplayStartChoice::atPowerOn, "power", OnboardingWording::atPowerOnAdvancedTag());
    if (step.availability && step.availability->unavailableReason) {
        atPowerOn.unavailableReason = OnboardingWording::displayAccountUnavailable(*step.availability->unavailableReason);
    }
    return {OnboardingWording::displayStartTitle(), OnboardingWording::roleMessage(), OnboardingHero::none(),
            {OnboardingStepBody::DisplayStart{{whenOpened, atPowerOn}}}};
}

OnboardingPermissionItem OnboardingPresenter::desktopControlItem(const OnboardingControlAndFilesStep& step) const {
    OnboardingPermissionItem item;
    item.symbolName = "accessibility";
    item.title = ControlAndFilesWording::controlTitle();
    item.caption = ControlAndFilesWording::controlCaption();
    if (step.desktopControl == AccessibilityPermission::granted) {
        item.status = OnboardingPermissionItem::Granted{OnboardingWording::allowedTitle()};
    } else if (step.desktopInputGap) {
        // Nothing here could grant it, so no button: the caption says what is missing.
        item.caption = PermissionsWording::desktopInputGap(*step.desktopInputGap);
        item.status = OnboardingPermissionItem::Neutral{PermissionsWording::desktopControlUnavailable()};
    } else {
        // Never shown busy: a second press is dropped by the view model instead.
        item.status = OnboardingPermissionItem::AskAction{Action{CommonWording::openTitle(step.settingsApp), true, false,
                                                                 Intent::requestDesktopControlPermission(), std::nullopt}};
    }
    return item;
}

OnboardingStepPage OnboardingPresenter::controlAndFilesPage(const OnboardingControlAndFilesStep& step) const {
    std::vector<OnboardingPermissionItem> rows{desktopControlItem(step)};
    if (step.sharesFiles) {
        rows.push_back({"folder", ControlAndFilesWording::filesTitle(), ControlAndFilesWording::filesCaption(),
                        OnboardingPermissionItem::SwitchControl{*step.sharesFiles, Intent::setSharesFiles(!*step.sharesFiles)}});
    }
    return {ControlAndFilesWording::title(), ControlAndFilesWording::message(),
            OnboardingHero::symbol("sparkles", StepHeroStyle::accent),
            {OnboardingStepBody::ControlAndFiles{std::move(rows), ControlAndFilesWording::note()}}};
}

Action OnboardingPresenter::intentAction(std::string title, OnboardingIntent intent) const {
    const bool running = busy(intent);
    return Action{std::move(title), true, running, std::move(intent), std::nullopt};
}

Action OnboardingPresenter::networkInstead(std::string title) const {
    return Action{std::move(title), !busy(Intent::setUpDisplayLater()), busy(Intent::useNetworkInstead()),
                  Intent::useNetworkInstead(), std::nullopt};
}

std::vector<OnboardingTip> OnboardingPresenter::tips(const std::vector<std::string>& texts,
                                                     const std::vector<std::string>& symbols) const {
    std::vector<OnboardingTip> tips;
    tips.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        tips.push_back({i < symbols.size() ? symbols[i] : std::string(OnboardingSymbol::info), texts[i]});
    }
    return tips;
}

std::vector<std::string> OnboardingPresenter::tipSymbols(const CableState& cable) {
    if (cable.as<CableState::AwaitingAccessoryApproval>()) {
        return {"gearshape"};
    }
    return {"bolt.fill", "cable.connector"};
}

OnboardingStepPage OnboardingPresenter::cablePage(const OnboardingCableStep& step) const {
    const CableState& cable = step.cable;
    if (!step.cableUsers.empty()) {
        const auto kind = cable.as<CableState::PluggedNotThunderbolt>() ? LinkKind::usbNetwork : LinkKind::thunderbolt;
        return {CableWording::usedBy(step.cableUsers.front().name), CableWording::usedByMessage(),
                hero(LinkState::inUse(kind)),
                {OnboardingCableBody{{}, std::nullopt, networkInstead(CableWording::useNetworkTitle())}}};
    }
    OnboardingCableBody body;
    body.tips = tips(CableWording::tips(cable), tipSymbols(cable));
    if (const auto title = CableWording::actionTitle(cable)) {
        const auto pane = cable.as<CableState::AwaitingAccessoryApproval>() ? SystemSettingsPane::privacyAndSecurity
                                                                             : SystemSettingsPane::network;
        const auto intent = Intent::openSystemSettings(pane);
        body.action = Action{*title, true, busy(intent), intent, std::nullopt};
    }
    if (const auto title = CableWording::alternativeTitle(cable)) {
        body.alternative = networkInstead(*title);
    }
    const LinkState state = std::visit(
        Overloaded{
            [](const CableState::Linked&) { return LinkState::connected(LinkKind::thunderbolt); },
            [](const CableState::LinkedNotReady& notReady) {
                return notReady.reason == LinkNotReadyReason::configuring ? LinkState::searching() : LinkState::problem();
            },
            [](const CableState::PluggedNotThunderbolt&) { return LinkState::connected(LinkKind::usbNetwork); },
            [](const CableState::AwaitingAccessoryApproval&) { return LinkState::problem(); },
            [](const auto&) { return LinkState::notConnected(); },
        },
        cable.value());
    return {CableWording::title(cable), CableWording::message(cable), hero(state), {std::move(body)}};
}

std::optional<OnboardingNotice> OnboardingPresenter::waitingNotice(const OnboardingWaitingStep& step) const {
    std::optional<DisplayHiddenReason> reason;
    if (step.visibility.kind == DisplayVisibility::Kind::hidden) {
        reason = step.visibility.hiddenReason.value_or(DisplayHiddenReason::listenerUnavailable);
    } else if (step.localNetwork == LocalNetworkAccess::denied) {
        reason = DisplayHiddenReason::localNetworkDenied;
    }
    if (!reason) {
        return std::nullopt;
    }
    const WaitingScreenNotice notice{WaitingScreenNotice::NotVisible{*reason}};
    OnboardingNotice result{StageWording::notice(notice, step.settingsApp), std::nullopt};
    if (const auto title = StageWording::noticeActionTitle(notice, step.settingsApp)) {
        const auto intent = Intent::openSystemSettings(SystemSettingsPane::localNetworkPrivacy);
        result.action = Action{*title, true, busy(intent), intent, std::nullopt};
    }
    return result;
}

OnboardingStepPage OnboardingPresenter::waitingPage(const OnboardingWaitingStep& step) const {
    if (step.computerSpeedTest) {
        // A computer that stated no name a person could read is spoken of as having none.
        const auto name = step.computer && !step.computer->name.empty() ? std::optional<std::string>(step.computer->name)
                                                                         : std::nullopt;
        return {WaitingWording::testingConnection(), OnboardingWording::testingMessage(name), hero(LinkState::measuring()),
                {OnboardingStepBody::Testing{step.computerSpeedTest->value()}}};
    }
    auto notice = waitingNotice(step);
    std::vector<std::string> notes{OnboardingWording::waitingCaption(), OnboardingWording::displayLockedNote()};
    if (!notice && step.localNetwork == LocalNetworkAccess::undetermined) {
        notes.push_back(OnboardingWording::displayLocalNetworkNote());
    }
    if (step.opensAtLoginNote) {
        notes.push_back(OnboardingWording::opensAtLoginNote());
    }
    const bool problem = notice.has_value();
    return {OnboardingWording::waitingTitle(), OnboardingWording::waitingMessage(),
            hero(problem ? LinkState::problem() : LinkState::searching()),
            {OnboardingWaitingBody{std::move(notes), std::move(notice)}}};
}

OnboardingHero OnboardingPresenter::hero(LinkState state) {
    using Line = LinkAppearance::Line;
    using Tone = LinkAppearance::Tone;
    using Badge = LinkAppearance::Badge;
    const auto link = [](Line line, Tone tone, Badge badge, std::string value) {
        return OnboardingHero::link({line, tone, std::move(badge)}, std::move(value));
    };
    const auto isCable = [](LinkKind kind) { return kind == LinkKind::deviceCable || kind == LinkKind::usbNetwork; };
    switch (state.kind) {
    case LinkState::Kind::inUse:
        return link(Line::solid, Tone::neutral, Badge::symbol(isCable(state.link) ? "cable.connector" : "bolt.fill"),
                    AccessibilityWording::linkNotConnectedValue());
    case LinkState::Kind::connected: {
        if (state.link == LinkKind::thunderbolt) {
            return link(Line::solid, Tone::positive, Badge::symbol("bolt.fill"),
                        AccessibilityWording::linkConnectedValue(state.link));
        }
        const char* symbol = isCable(state.link) ? "cable.connector" : (state.link == LinkKind::wifi ? "wifi" : "network");
        return link(Line::dotted, Tone::neutral, Badge::symbol(symbol), AccessibilityWording::linkConnectedValue(state.link));
    }
    case LinkState::Kind::notConnected:
        return link(Line::dashed, Tone::neutral, Badge::none(), AccessibilityWording::linkNotConnectedValue());
    case LinkState::Kind::searching:
        return link(Line::dashed, Tone::neutral, Badge::progress(), AccessibilityWording::linkSearchingValue());
    case LinkState::Kind::measuring:
        return link(Line::flowing, Tone::neutral, Badge::none(), AccessibilityWording::linkMeasuringValue());
    case LinkState::Kind::problem:
        return link(Line::dashed, Tone::warning, Badge::symbol("exclamationmark.triangle.fill"),
                    AccessibilityWording::linkProblemValue());
    }
    return OnboardingHero::none();
}

} // namespace ov::presentation
