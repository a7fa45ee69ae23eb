#include "app/LiveAboutFacade.h"

namespace ov::app {

LiveAboutFacade::LiveAboutFacade(AppVersion version, std::vector<Acknowledgement> acknowledgements, std::string website,
                                 std::function<void(const std::string&)> openAddress)
    : published_(AboutSnapshot{std::move(version), UpdateStatus::notChecked(), std::move(acknowledgements)}),
      website_(std::move(website)), openAddress_(std::move(openAddress)) {}

asio::awaitable<void> LiveAboutFacade::openWebsite() {
    if (openAddress_) {
        openAddress_(website_);
    }
    co_return;
}

} // namespace ov::app
