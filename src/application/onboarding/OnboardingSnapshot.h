#pragma once

#include "application/onboarding/OnboardingMachine.h"
#include "application/onboarding/OnboardingStepContent.h"

#include <vector>

namespace ov {

/// The onboarding wizard as the interface sees it: the flow, its step list, the current step's
/// content and which actions the window may offer. Published after every change.
struct OnboardingSnapshot {
    OnboardingFlow flow = OnboardingFlow::firstRun;
    /// The flow's step list as the machine sees it.
    std::vector<OnboardingStep> steps;
    OnboardingStepContent content;
    bool canGoBack = false;
    bool canContinue = false;
    bool canSetUpDisplayLater = false;
    bool canUseForRemoteControl = false;

    OnboardingStep step() const noexcept { return content.step(); }

    /// The snapshot of a machine with the facts and context observed; pure.
    static OnboardingSnapshot of(const OnboardingMachine& machine, const OnboardingFacts& facts,
                                 const OnboardingContext& context);
    /// The content of the machine's current step; pure, reads only what each page shows. (Named
    /// apart from the `content` field.)
    static OnboardingStepContent makeContent(const OnboardingMachine& machine, const OnboardingFacts& facts,
                                         const OnboardingContext& context);

    friend bool operator==(const OnboardingSnapshot&, const OnboardingSnapshot&) = default;
};

} // namespace ov
