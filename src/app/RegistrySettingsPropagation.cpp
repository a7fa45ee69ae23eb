#include "app/RegistrySettingsPropagation.h"

namespace ov::app {

asio::awaitable<void> RegistrySettingsPropagation::apply(RunningSessionSettingChange change) {
    using Change = RunningSessionSettingChange;
    if (const auto* overlay = std::get_if<Change::ShowsStatisticsOverlay>(&change.value)) {
        board_.setShowsStatistics(overlay->shows);
    } else if (const auto* layout = std::get_if<Change::StageLayoutChanged>(&change.value)) {
        const StageLayout chosen = layout->layout;
        board_.update([chosen](StageBoardState& state) { state.changeLayout(chosen); });
    } else if (const auto* encryption = std::get_if<Change::EncryptsConnections>(&change.value)) {
        if (auto registry = registry_.lock()) {
            co_await registry->requireEncryption(encryption->encrypts);
        }
    }
    co_return;
}

} // namespace ov::app
