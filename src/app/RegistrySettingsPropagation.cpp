/*
 * Hands display settings to the stage board directly and to the registry through an awaited call.
 */
#include "app/RegistrySettingsPropagation.h"

namespace ov::app {

asio::awaitable<void> RegistrySettingsPropagation::showStatisticsOverlay(bool shows) {
    board_.setShowsStatistics(shows);
    co_return;
}

asio::awaitable<void> RegistrySettingsPropagation::layOutStage(StageLayout layout) {
    board_.update([layout](StageBoardState& state) { state.changeLayout(layout); });
    co_return;
}

asio::awaitable<void> RegistrySettingsPropagation::requireEncryption(bool required) {
    // The locked pointer keeps the registry alive until the awaited call has finished.
    if (auto registry = registry_.lock()) {
        co_await registry->requireEncryption(required);
    }
}

} // namespace ov::app
