#pragma once

#include "application/stage/StageSideValues.h"
#include "core/account/DisplayAccountFacts.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/session/OnboardingStep.h"

#include <asio/awaitable.hpp>

namespace ov {

/// What the display role's onboarding asks of the display session layer: whether the display may
/// be advertised, and the waiting step's progress.
class OnboardingWaitingDriver {
public:
    virtual ~OnboardingWaitingDriver() = default;
    /// Starts the display's listening when it has not started and advertises it from then on;
    /// allowing twice changes nothing.
    virtual asio::awaitable<void> allowAdvertising() = 0;
    virtual asio::awaitable<void> withdrawAdvertising() = 0;
    /// A new stream: the current progress first, then every change.
    virtual AsyncQueue<OnboardingWaitingProgress> progressUpdates() = 0;
};

/// The Display account's part of the onboarding: whether one can be set up, and its step.
class OnboardingDisplayAccountDriver {
public:
    virtual ~OnboardingDisplayAccountDriver() = default;
    virtual asio::awaitable<DisplayAccountAvailability> availability() = 0;
    virtual asio::awaitable<void> beginStep(OnboardingFlow flow) = 0;
    virtual asio::awaitable<void> endStep() = 0;
};

} // namespace ov
