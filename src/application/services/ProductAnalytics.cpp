/*
 * Reads this machine's facts afresh on each call, then hands the recorder one complete set of user
 * properties.
 */
#include "application/services/ProductAnalytics.h"

namespace ov {

asio::awaitable<void> ProductAnalytics::identify(std::optional<Role> role) {
    const SystemInformation information = co_await systemInformation_.systemInformation();
    recorder_.setUserProperties(
        AnalyticsUserProperties{role, appVersion_, information.systemVersion, information.modelFamily, device_});
}

} // namespace ov
