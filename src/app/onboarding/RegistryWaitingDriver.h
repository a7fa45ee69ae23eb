#pragma once

#include "application/onboarding/OnboardingDrivers.h"
#include "application/registry/DisplaySessionRegistry.h"
#include "application/stage/StageBoard.h"

#include <memory>

namespace ov::app {

/// The onboarding's waiting step over the display session registry: allowing advertising starts
/// the registry when it has not started, and the waiting progress is the stage board's.
class RegistryWaitingDriver final : public OnboardingWaitingDriver {
public:
    RegistryWaitingDriver(std::shared_ptr<DisplaySessionRegistry> registry, std::shared_ptr<StageBoard> board)
        : registry_(std::move(registry)), board_(std::move(board)) {}

    asio::awaitable<void> allowAdvertising() override { return registry_->allowAdvertising(); }
    asio::awaitable<void> withdrawAdvertising() override { return registry_->withdrawAdvertising(); }
    AsyncQueue<OnboardingWaitingProgress> progressUpdates() override { return board_->waiting.stream(); }

private:
    const std::shared_ptr<DisplaySessionRegistry> registry_;
    const std::shared_ptr<StageBoard> board_;
};

} // namespace ov::app
