#include "app/LiveAboutFacade.h"

#include <asio/use_awaitable.hpp>

namespace ov::app {

LiveAboutFacade::LiveAboutFacade(AppVersion version, std::vector<Acknowledgement> acknowledgements, std::string website,
                                 OpenAddress openAddress,
                                 std::shared_ptr<UpdateService> updates, MainQueue* main,
                                 asio::any_io_executor followers, ProductAnalytics* analytics)
    : published_(std::make_shared<PublishedSnapshot<AboutSnapshot>>(
          AboutSnapshot{std::move(version), UpdateStatus::notChecked(), std::move(acknowledgements), website})),
      website_(std::move(website)), openAddress_(std::move(openAddress)), main_(main), updates_(std::move(updates)),
      analytics_(analytics) {
    if (!updates_ || !main || !followers) {
        return;
    }
    follower_ = spawnTask(followers,
                          [statuses = updates_->statusUpdates(), main,
                           published = std::weak_ptr(published_)]() mutable -> asio::awaitable<void> {
                              while (auto status = co_await statuses.next(asio::use_awaitable)) {
                                  main->post([published, status = std::move(*status)]() mutable {
                                      if (auto snapshot = published.lock()) {
                                          snapshot->modify(
                                              [&status](AboutSnapshot& about) { about.update = std::move(status); });
                                      }
                                  });
                              }
                          });
}

LiveAboutFacade::~LiveAboutFacade() {
    follower_.cancel();
}

void LiveAboutFacade::appeared() {
    if (analytics_ != nullptr) {
        analytics_->screenAppeared(AnalyticsScreen::settings(SettingsTab::about));
    }
}

void LiveAboutFacade::acknowledgementsAppeared() {
    if (analytics_ != nullptr) {
        analytics_->screenAppeared(AnalyticsScreen::of(AnalyticsScreen::Kind::acknowledgements));
    }
}

asio::awaitable<void> LiveAboutFacade::checkForUpdates() {
    if (updates_) {
        co_await updates_->checkForUpdates();
    }
}

asio::awaitable<void> LiveAboutFacade::installUpdate() {
    if (updates_) {
        co_await updates_->installUpdate();
    }
}

asio::awaitable<void> LiveAboutFacade::openWebsite() {
    if (openAddress_) {
        openAddress_(website_, [main = main_, published = std::weak_ptr(published_)](bool opened) {
            const auto record = [published, opened] {
                if (auto snapshot = published.lock(); snapshot && snapshot->value().websiteNotOpened == opened) {
                    snapshot->modify([opened](AboutSnapshot& about) { about.websiteNotOpened = !opened; });
                }
            };
            // The snapshot changes on the main thread only.
            if (main) {
                main->post(record);
            } else {
                record();
            }
        });
    }
    co_return;
}

} // namespace ov::app
