#pragma once

#include "application/services/ProductAnalytics.h"
#include "application/services/PublishedSnapshot.h"
#include "application/settings/CameraSettingsFacade.h"
#include "application/settings/SettingsController.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>

namespace ov {

/// The computer role's Camera tab over a camera port: every overview the port delivers is shown as
/// it comes; a camera choice turns off every other camera that is on, one after the other, then
/// turns the chosen one on, while the snapshot lists the displays being switched; extension
/// actions and the move into the installed place run one at a time behind a busy flag. An intent
/// that arrives while its kind of work runs is dropped. The display program does not make one.
///
/// Threads: every member is called on `executor` (a strand); made with `make`; the observation
/// holds it weakly and ends with it.
class LiveCameraSettingsFacade final : public CameraSettingsFacade,
                                       public std::enable_shared_from_this<LiveCameraSettingsFacade> {
public:
    static std::shared_ptr<LiveCameraSettingsFacade> make(asio::any_io_executor executor, CameraControl& camera,
                                                          SettingsController& settings, ProductAnalytics& analytics,
                                                          AnalyticsScreen screen, CameraOverview overview);

    /// Starts following the port's overviews.
    void start();

    const CameraSettingsSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<CameraSettingsSnapshot> snapshots() const override { return published_.publisher(); }
    void appeared() override { analytics_.screenAppeared(screen_); }

    asio::awaitable<void> chooseCamera(std::optional<InstallationID> chosen) override;
    asio::awaitable<void> installExtension() override;
    asio::awaitable<void> tryAgain() override;
    asio::awaitable<void> removeExtension() override;
    asio::awaitable<void> openApprovalPane() override;
    asio::awaitable<void> moveToInstalledPlace() override;
    asio::awaitable<void> learnMore() override;

private:
    LiveCameraSettingsFacade(asio::any_io_executor executor, CameraControl& camera, SettingsController& settings,
                             ProductAnalytics& analytics, AnalyticsScreen screen, CameraOverview overview);

    /// Runs `work` behind the busy flag unless one runs already. Not a coroutine.
    asio::awaitable<void> whileExtensionBusy(std::function<asio::awaitable<void>(LiveCameraSettingsFacade&)> work);

    const asio::any_io_executor executor_;
    CameraControl& camera_;
    SettingsController& settings_;
    ProductAnalytics& analytics_;
    const AnalyticsScreen screen_;
    PublishedSnapshot<CameraSettingsSnapshot> published_;
    Task<void> observation_;
};

} // namespace ov
