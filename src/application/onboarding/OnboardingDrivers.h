#pragma once

#include "application/onboarding/OnboardingValues.h"
#include "application/stage/StageSideValues.h"
#include "core/account/PrivilegedPrompt.h"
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

/// The computer role's connection to the display it sets up: the search for displays, connecting
/// to one of them and testing the link. The onboarding learns the outcome only from the progress
/// stream, never from the operations themselves.
class OnboardingConnectionDriver {
public:
    virtual ~OnboardingConnectionDriver() = default;
    /// A new stream: the current progress first, then every change.
    virtual AsyncQueue<OnboardingConnectionProgress> connectionUpdates() = 0;
    /// The connect step shows; the search for displays starts, over the network only when asked.
    virtual asio::awaitable<void> connectStepEntered(bool overNetwork) = 0;
    /// Forgets what the search found and searches afresh.
    virtual asio::awaitable<void> searchAgain() = 0;
    /// Connects to a listed display; true when the connection was made.
    virtual asio::awaitable<bool> connect(InstallationID display) = 0;
    /// Runs the speed test with the display under test again.
    virtual asio::awaitable<void> testAgain() = 0;
    /// The computer may use the local network from now on (the system may ask the user).
    virtual asio::awaitable<void> localNetworkPromptAllowed() = 0;
};

/// The computer role's sound on a display.
class OnboardingSoundDriver {
public:
    virtual ~OnboardingSoundDriver() = default;
    /// A new stream: the current overview first, then every change.
    virtual AsyncQueue<SoundOverview> soundUpdates() = 0;
    /// Turns the computer's sound on that display on or off; `prompt` is what an administrator
    /// prompt shows, should one be needed. True when it succeeded.
    virtual asio::awaitable<bool> setSound(bool on, InstallationID display, PrivilegedPrompt prompt) = 0;
};

/// The computer role's use of a display's microphone.
class OnboardingMicrophoneDriver {
public:
    virtual ~OnboardingMicrophoneDriver() = default;
    /// A new stream: the current overview first, then every change.
    virtual AsyncQueue<MicrophoneOverview> microphoneUpdates() = 0;
    /// Asks for that display's microphone to be used, without an administrator prompt.
    virtual asio::awaitable<void> turnOnMicrophone(InstallationID display) = 0;
    /// Like `OnboardingSoundDriver::setSound` for the microphone.
    virtual asio::awaitable<bool> setMicrophone(bool on, InstallationID display, PrivilegedPrompt prompt) = 0;
};

} // namespace ov
