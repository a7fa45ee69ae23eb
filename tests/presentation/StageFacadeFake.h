#pragma once

#include "application/services/PublishedSnapshot.h"
#include "application/stage/StageFacade.h"

#include <vector>

namespace ov::presentation::testing {

/// A stage facade whose snapshot the test sets and whose intents it records. Intents finish at
/// once unless `holdIntents` is set; then each waits until the test releases it.
class StageFacadeFake final : public StageFacade {
public:
    explicit StageFacadeFake(StageSnapshot first = {}) : published(std::move(first)) {}

    const StageSnapshot& snapshot() const override { return published.value(); }
    SnapshotPublisher<StageSnapshot> snapshots() const override { return published.publisher(); }
    void appeared() override { ++appearances; }

    asio::awaitable<bool> openSystemSettings(SystemSettingsPane pane) override {
        opened.push_back(pane);
        co_return settingsOpen;
    }
    asio::awaitable<void> retryAfterSafeStart() override {
        ++retries;
        co_return;
    }
    asio::awaitable<bool> logOut(DisplayAccountLogOutOrigin origin) override {
        logOuts.push_back(origin);
        co_return logOutAnswer;
    }
    void returnToFullScreen(InstallationID computer) override { returned.push_back(computer); }
    asio::awaitable<void> answerDesktopControl(std::int64_t claim, bool allows) override {
        desktopAnswers.push_back(allows);
        desktopAnswerClaims.push_back(claim);
        co_return;
    }
    asio::awaitable<void> wakeComputer(InstallationID computer) override {
        woken.push_back(computer);
        co_return;
    }

    PublishedSnapshot<StageSnapshot> published;
    int appearances = 0;
    int retries = 0;
    bool logOutAnswer = true;
    /// What `openSystemSettings` answers: whether a settings program opened the pane.
    bool settingsOpen = true;
    std::vector<SystemSettingsPane> opened;
    std::vector<DisplayAccountLogOutOrigin> logOuts;
    std::vector<InstallationID> returned;
    std::vector<bool> desktopAnswers;
    std::vector<std::int64_t> desktopAnswerClaims;
    std::vector<InstallationID> woken;
};

} // namespace ov::presentation::testing
