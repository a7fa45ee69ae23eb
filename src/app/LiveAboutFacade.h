#pragma once

#include "application/services/FacadeProtocols.h"
#include "application/services/ProductAnalytics.h"
#include "application/services/PublishedSnapshot.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/Task.h"
#include "ports/system/PermissionPorts.h"

#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <string>

namespace ov::app {

/// The About screen's facade of the display role: the application's version, the update status,
/// the acknowledgements and the web address it opens. The status follows the update port (each
/// change is handed to the main thread); checking and installing go to the port. The About tab's
/// and the acknowledgements screen's views are recorded through the analytics front, when one is
/// given. Read on the main thread.
class LiveAboutFacade final : public AboutFacade {
public:
    /// Opens a web address in the user's browser and returns once asked; `opened` is told later,
    /// on any thread, whether a browser took it.
    using OpenAddress = std::function<void(const std::string& address, std::function<void(bool opened)> done)>;

    /// `openAddress` opens the web address; whether it opened reaches the snapshot on the main
    /// thread (`websiteNotOpened`). Without an update port the status stays `notChecked` and
    /// checking or installing returns at once.
    LiveAboutFacade(AppVersion version, std::vector<Acknowledgement> acknowledgements, std::string website,
                    OpenAddress openAddress,
                    std::shared_ptr<UpdateService> updates = nullptr, MainQueue* main = nullptr,
                    asio::any_io_executor followers = {}, ProductAnalytics* analytics = nullptr);
    ~LiveAboutFacade() override;

    const AboutSnapshot& snapshot() const override { return published_->value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published_->publisher(); }
    void appeared() override;
    void acknowledgementsAppeared() override;
    asio::awaitable<void> checkForUpdates() override;
    asio::awaitable<void> installUpdate() override;
    asio::awaitable<void> openWebsite() override;

private:
    std::shared_ptr<PublishedSnapshot<AboutSnapshot>> published_;
    std::string website_;
    OpenAddress openAddress_;
    MainQueue* main_ = nullptr;
    std::shared_ptr<UpdateService> updates_;
    Task<void> follower_;
    ProductAnalytics* analytics_ = nullptr;
};

} // namespace ov::app
