#include "text/OnboardingWording.h"

#include "text/CommonWording.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

#define OV_ONBOARDING_WORDING_KEYS(X)                                                                         \
    X(step, "onboarding.step")                                                                               \
    X(welcomeTitle, "onboarding.welcomeTitle")                                                               \
    X(welcomeComputer, "onboarding.welcomeComputer")                                                         \
    X(welcomeDisplay, "onboarding.welcomeDisplay")                                                           \
    X(roleTitle, "onboarding.roleTitle")                                                                     \
    X(roleMessage, "onboarding.roleMessage")                                                                 \
    X(displayCardTitle, "onboarding.displayCardTitle")                                                       \
    X(displayCardCaption, "onboarding.displayCardCaption")                                                   \
    X(computerCardTitle, "onboarding.computerCardTitle")                                                     \
    X(computerCardCaption, "onboarding.computerCardCaption")                                                 \
    X(linkChoiceTitle, "onboarding.linkChoiceTitle")                                                         \
    X(cableCardTitle, "onboarding.cableCardTitle")                                                           \
    X(cableCardCaption, "onboarding.cableCardCaption")                                                       \
    X(networkCardTitle, "onboarding.networkCardTitle")                                                       \
    X(networkCardCaption, "onboarding.networkCardCaption")                                                   \
    X(needsSystem, "onboarding.needsSystem")                                                                 \
    X(systemUnsupported, "onboarding.systemUnsupported")                                                     \
    X(permissionsTitle, "onboarding.permissionsTitle")                                                       \
    X(permissionsMessage, "onboarding.permissionsMessage")                                                   \
    X(screenRecording, "onboarding.screenRecording")                                                         \
    X(screenRecordingCaption, "onboarding.screenRecordingCaption")                                           \
    X(localNetwork, "onboarding.localNetwork")                                                               \
    X(localNetworkCaption, "onboarding.localNetworkCaption")                                                 \
    X(localNetworkDenied, "onboarding.localNetworkDenied")                                                   \
    X(localNetworkRequested, "onboarding.localNetworkRequested")                                             \
    X(allow, "onboarding.allow")                                                                             \
    X(recordingIndicator, "onboarding.recordingIndicator")                                                   \
    X(doneTitle, "onboarding.doneTitle")                                                                     \
    X(doneAddedTitle, "onboarding.doneAddedTitle")                                                           \
    X(doneMessage, "onboarding.doneMessage")                                                                 \
    X(doneRecordingIndicator, "onboarding.doneRecordingIndicator")                                           \
    X(openAtLogin, "onboarding.openAtLogin")                                                                 \
    X(waitingTitle, "onboarding.waitingTitle")                                                               \
    X(waitingMessage, "onboarding.waitingMessage")                                                           \
    X(waitingCaption, "onboarding.waitingCaption")                                                           \
    X(displayLocalNetwork, "onboarding.displayLocalNetwork")                                                 \
    X(displayLocked, "onboarding.displayLocked")                                                             \
    X(opensAtLoginNote, "onboarding.opensAtLoginNote")                                                       \
    X(testingTitle, "onboarding.testingTitle")                                                               \
    X(testingMessage, "onboarding.testingMessage")                                                           \
    X(displayStartTitle, "onboarding.displayStartTitle")                                                     \
    X(whenOpenedTitle, "onboarding.whenOpenedTitle")                                                         \
    X(whenOpenedCaption, "onboarding.whenOpenedCaption")                                                     \
    X(atPowerOnTitle, "onboarding.atPowerOnTitle")                                                           \
    X(atPowerOnCaption, "onboarding.atPowerOnCaption")                                                       \
    X(atPowerOnManaged, "onboarding.atPowerOnManaged")
OV_TEXT_KEYS(OnboardingWordingKey, OV_ONBOARDING_WORDING_KEYS)
#undef OV_ONBOARDING_WORDING_KEYS

namespace OnboardingWording {

namespace {
using Key = OnboardingWordingKey;
std::string text(Key key) { return TextCatalog::own().string(key); }
} // namespace

std::string welcomeTitle() { return text(Key::welcomeTitle); }
std::string welcomeMessage(Role role) {
    return text(role == Role::computer ? Key::welcomeComputer : Key::welcomeDisplay);
}
std::string roleTitle() { return text(Key::roleTitle); }
std::string roleMessage() { return text(Key::roleMessage); }
std::string roleCardTitle(Role role) {
    return text(role == Role::display ? Key::displayCardTitle : Key::computerCardTitle);
}
std::string roleCardCaption(Role role) {
    return text(role == Role::display ? Key::displayCardCaption : Key::computerCardCaption);
}
std::string computerRoleUnavailable(const ComputerRoleUnavailableReason& reason) {
    if (const auto* newer = std::get_if<ComputerRoleUnavailableReason::RequiresNewerSystem>(&reason.value)) {
        return TextCatalog::own().format(Key::needsSystem, ValueFormat::systemVersion(newer->minimum));
    }
    return text(Key::systemUnsupported);
}
std::string linkChoiceTitle() { return text(Key::linkChoiceTitle); }
std::string connectionCardTitle(ConnectionChoice choice) {
    return text(choice == ConnectionChoice::cable ? Key::cableCardTitle : Key::networkCardTitle);
}
std::string connectionCardCaption(ConnectionChoice choice) {
    return text(choice == ConnectionChoice::cable ? Key::cableCardCaption : Key::networkCardCaption);
}
std::string permissionsTitle() { return text(Key::permissionsTitle); }
std::string permissionsMessage() { return text(Key::permissionsMessage); }
std::string screenRecordingTitle() { return text(Key::screenRecording); }
std::string screenRecordingCaption() { return text(Key::screenRecordingCaption); }
std::string localNetworkTitle() { return text(Key::localNetwork); }
std::string localNetworkCaption(LocalNetworkAccess access) {
    return text(access == LocalNetworkAccess::denied ? Key::localNetworkDenied : Key::localNetworkCaption);
}
std::string localNetworkRequestedTitle() { return text(Key::localNetworkRequested); }
std::string allowTitle() { return text(Key::allow); }
std::string allowedTitle() { return CommonWording::allowedTitle(); }
std::string recommendedTag() { return CommonWording::recommendedTitle(); }
std::string recordingIndicatorNote() { return text(Key::recordingIndicator); }
std::string relaunchNote() { return TextCatalog::own().string(std::string_view("attention.recordingRelaunch")); }
std::string doneTitle() { return text(Key::doneTitle); }
std::string addedDisplayTitle(const std::string& displayName) {
    return TextCatalog::own().format(Key::doneAddedTitle, displayName);
}
std::string doneMessage() { return text(Key::doneMessage); }
std::string doneRecordingIndicatorNote() { return text(Key::doneRecordingIndicator); }
std::string openAtLoginTitle() { return text(Key::openAtLogin); }
std::string opensAtLoginNote() { return text(Key::opensAtLoginNote); }
std::string waitingTitle() { return text(Key::waitingTitle); }
std::string waitingMessage() { return text(Key::waitingMessage); }
std::string waitingCaption() { return text(Key::waitingCaption); }
std::string displayLocalNetworkNote() { return text(Key::displayLocalNetwork); }
std::string displayLockedNote() { return text(Key::displayLocked); }
std::string testingMessage(const std::optional<std::string>& computerName) {
    return TextCatalog::own().format(Key::testingMessage, CommonWording::yourComputerStart(computerName));
}
std::string displayStartTitle() { return text(Key::displayStartTitle); }
std::string displayStartTitle(DisplayStartChoice choice) {
    return text(choice == DisplayStartChoice::whenOpened ? Key::whenOpenedTitle : Key::atPowerOnTitle);
}
std::string displayStartCaption(DisplayStartChoice choice) {
    return text(choice == DisplayStartChoice::whenOpened ? Key::whenOpenedCaption : Key::atPowerOnCaption);
}
std::string atPowerOnAdvancedTag() { return TextCatalog::own().string(std::string_view("settings.advanced")); }
std::string displayAccountUnavailable(DisplayAccountUnavailableReason) { return text(Key::atPowerOnManaged); }

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace OnboardingWording

} // namespace ov
