#pragma once

#include "core/session/OnboardingStep.h"

#include <string>

// The onboarding's log lines name steps and flows by their stored tokens, which are their case names.
namespace ov::app::onboardinglog {

inline std::string nameOf(OnboardingStep step) { return std::string(toToken(step)); }
inline std::string nameOf(OnboardingFlow flow) { return std::string(toToken(flow)); }

} // namespace ov::app::onboardinglog
