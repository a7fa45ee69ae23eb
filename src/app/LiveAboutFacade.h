#pragma once

#include "application/services/FacadeProtocols.h"
#include "application/services/PublishedSnapshot.h"

#include <functional>
#include <string>

namespace ov::app {

/// The About screen's facade of the display role: the application's version, the update status
/// and the acknowledgements. This program has no update service, so the status stays `notChecked`
/// and checking or installing returns at once; there is no analytics recorder either, so the
/// screen views record nothing. Main thread only.
class LiveAboutFacade final : public AboutFacade {
public:
    /// `openAddress` opens a web address in the user's browser and returns once asked.
    LiveAboutFacade(AppVersion version, std::vector<Acknowledgement> acknowledgements, std::string website,
                    std::function<void(const std::string&)> openAddress);

    const AboutSnapshot& snapshot() const override { return published_.value(); }
    SnapshotPublisher<AboutSnapshot> snapshots() const override { return published_.publisher(); }
    void appeared() override {}
    void acknowledgementsAppeared() override {}
    asio::awaitable<void> checkForUpdates() override { co_return; }
    asio::awaitable<void> installUpdate() override { co_return; }
    asio::awaitable<void> openWebsite() override;

private:
    PublishedSnapshot<AboutSnapshot> published_;
    std::string website_;
    std::function<void(const std::string&)> openAddress_;
};

} // namespace ov::app
