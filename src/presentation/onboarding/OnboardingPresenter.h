#pragma once

#include "application/onboarding/OnboardingSnapshot.h"
#include "presentation/onboarding/OnboardingPresentation.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace ov::presentation {

/// The shared SF-style symbol names of the onboarding pages and the size each hero symbol is
/// drawn at.
namespace OnboardingSymbol {
inline constexpr const char* accessibility = "accessibility";
inline constexpr const char* remoteAccess = "iphone.radiowaves.left.and.right";
inline constexpr const char* info = "info.circle";
inline constexpr const char* offline = "wifi";
inline constexpr const char* unavailable = "exclamationmark.triangle";

struct HeroMetrics {
    double pointSize;
    double height;
    friend bool operator==(const HeroMetrics&, const HeroMetrics&) = default;
};
HeroMetrics heroMetrics(const std::string& symbolName);
} // namespace OnboardingSymbol

using OnboardingActivities = std::unordered_set<OnboardingActivity>;

/// Turns the onboarding facade's snapshot and the set of running intents into what the onboarding
/// window shows: every title, message, hero, body, button, enabled and busy flag and spoken text.
/// Pure: it keeps nothing between calls and reads the wording tables on every build. An intent is
/// busy while its activity is running; an intent without one never is.
///
/// The computer role's pages (permissions, link choice, connect, speed test, sound, camera, done)
/// are built completely although this program never shows them.
class OnboardingPresenter {
public:
    /// The state of a link, for choosing its picture.
    struct LinkState {
        enum class Kind { inUse, connected, notConnected, searching, measuring, problem };
        Kind kind = Kind::notConnected;
        LinkKind link = LinkKind::unknown;

        static LinkState inUse(LinkKind link) { return {Kind::inUse, link}; }
        static LinkState connected(LinkKind link) { return {Kind::connected, link}; }
        static LinkState notConnected() { return {Kind::notConnected}; }
        static LinkState searching() { return {Kind::searching}; }
        static LinkState measuring() { return {Kind::measuring}; }
        static LinkState problem() { return {Kind::problem}; }
    };

    OnboardingPresenter(OnboardingSnapshot snapshot, OnboardingActivities activities, bool hasAskedForLocalNetwork);

    OnboardingPresentation presentation() const;

    std::optional<Action> back() const;
    std::optional<Action> primary() const;
    std::optional<Action> remoteControlLink() const;
    std::optional<Action> displayLaterSecondary() const;

    OnboardingRoleOption roleOption(Role role, const OnboardingRoleStep& step) const;
    OnboardingStepPage displayStartPage(const OnboardingDisplayStartStep& step) const;
    OnboardingStepPage controlAndFilesPage(const OnboardingControlAndFilesStep& step) const;
    OnboardingPermissionItem desktopControlItem(const OnboardingControlAndFilesStep& step) const;
    OnboardingStepPage cablePage(const OnboardingCableStep& step) const;
    OnboardingStepPage waitingPage(const OnboardingWaitingStep& step) const;
    std::optional<OnboardingNotice> waitingNotice(const OnboardingWaitingStep& step) const;
    Action networkInstead(std::string title) const;
    std::vector<OnboardingTip> tips(const std::vector<std::string>& texts, const std::vector<std::string>& symbols) const;
    static std::vector<std::string> tipSymbols(const CableState& cable);
    static OnboardingHero hero(LinkState state);

    // The computer role's pages, their pieces and their buttons.
    OnboardingStepPage permissionsPage(const OnboardingPermissionsStep& step) const;
    OnboardingPermissionItem screenRecordingItem(ScreenRecordingPermission permission) const;
    /// None when local network access is not required.
    std::optional<OnboardingPermissionItem> localNetworkItem(LocalNetworkAccess access) const;
    OnboardingPermissionItem accessibilityItem(const AccessibilityStatus& status) const;
    OnboardingStepPage linkChoicePage(const OnboardingLinkChoiceStep& step) const;
    /// Choices first, then another display being looked for, an idle connection, a display that
    /// does not answer, and the search itself.
    OnboardingStepPage connectPage(const OnboardingConnectStep& step) const;
    OnboardingStepPage choicePage(const OnboardingConnectStep& step) const;
    /// None when the search state has no button.
    std::optional<Action> connectAction(const PeerSearchState& state) const;
    std::vector<OnboardingTip> connectedTips(const OnboardingConnectStep& step) const;
    OnboardingStepPage speedTestPage(const OnboardingSpeedTestStep& step) const;
    /// The result's parts joined pairwise from the left; empty without parts.
    static std::string resultLine(const SpeedTestResult& result);
    OnboardingQualityChoice qualityChoice(const OnboardingSpeedTestStep& step, const SpeedTestResult& result) const;
    OnboardingStepPage soundPage(const OnboardingSoundStep& step) const;
    /// The sound device is turning on, or the step's continue is running.
    bool isApplying(const OnboardingSoundStep& step) const;
    Action soundPrimary(const OnboardingSoundStep& step) const;
    Action soundSecondary(const OnboardingSoundStep& step) const;
    OnboardingStepPage cameraPage(const OnboardingCameraStep& step) const;
    OnboardingCameraRow thisMachineRow(const OnboardingCameraStep& step) const;
    Action cameraPrimary(const OnboardingCameraStep& step) const;
    /// None once the camera is on.
    std::optional<Action> cameraSecondary(const OnboardingCameraStep& step) const;
    OnboardingStepPage donePage(const OnboardingDoneStep& step) const;

    /// Whether `intent` is running now.
    bool busy(const OnboardingIntent& intent) const;
    bool isChoosingDisplay() const;

private:
    OnboardingPage page() const;
    /// The page of a connect step without choices, by its search state.
    OnboardingStepPage searchPage(const OnboardingConnectStep& step, const std::string& displayName) const;
    /// An enabled button whose busy flag follows its intent.
    Action intentAction(std::string title, OnboardingIntent intent) const;

    OnboardingSnapshot snapshot_;
    OnboardingActivities activities_;
    bool hasAskedForLocalNetwork_;
};

} // namespace ov::presentation
