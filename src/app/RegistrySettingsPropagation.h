#pragma once

#include "application/registry/DisplaySessionRegistry.h"
#include "application/services/LiveSettings.h"
#include "application/services/RunningSessionSettingChange.h"
#include "application/stage/StageBoard.h"

#include <memory>

namespace ov::app {

/// Where the display's settings changes reach what runs: the statistics overlay and the stage
/// layout go to the stage board (every window follows), the encryption rule to the registry's
/// listener for the connections it accepts from now on. The per-display changes belong to the
/// computer role, whose settings the display never writes: they are ignored here.
///
/// The board must outlive it; the registry is held weakly, so a change after the role went does
/// nothing.
class RegistrySettingsPropagation final : public SettingsPropagationTarget, public LiveSettingsTarget {
public:
    RegistrySettingsPropagation(StageBoard& board, std::weak_ptr<DisplaySessionRegistry> registry)
        : board_(board), registry_(std::move(registry)) {}

    asio::awaitable<void> apply(RunningSessionSettingChange) override { co_return; }

    asio::awaitable<void> showStatisticsOverlay(bool shows) override;
    asio::awaitable<void> layOutStage(StageLayout layout) override;
    asio::awaitable<void> requireEncryption(bool required) override;

private:
    StageBoard& board_;
    std::weak_ptr<DisplaySessionRegistry> registry_;
};

} // namespace ov::app
