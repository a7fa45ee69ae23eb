#include "platform/workspace/SystemEventMonitor.h"

#include <algorithm>
#include <cctype>

namespace ov {

namespace {

std::string lowerCasedScheme(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The scheme of an address: letters, digits, '+', '-' and '.' after a first letter, before ':'.
std::optional<std::string> addressScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url.front()))) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at < colon; ++at) {
        const auto c = static_cast<unsigned char>(url[at]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return lowerCasedScheme(url.substr(0, colon));
}

} // namespace

SystemEventMonitor::SystemEventMonitor(const std::set<std::string>& urlSchemes, LogSink& log,
                                       std::optional<asio::any_io_executor> network)
    : log_(log) {
    for (const auto& scheme : urlSchemes) {
        schemes_.insert(lowerCasedScheme(scheme));
    }
    if (network) {
        network_ = NetworkReturnWatcher::make(*network, [this] { networkReturned(); });
        if (!network_) {
            log_.warning(LogCategory::app, "The network's return is not observed: the kernel's address "
                                           "announcements cannot be followed");
        }
    }
}

SystemEventMonitor::~SystemEventMonitor() {
    network_.reset();
    broadcast_.finish();
}

void SystemEventMonitor::applicationBecameActive() {
    broadcast_.publish({SystemEvent::AppBecameActive{}});
}

void SystemEventMonitor::screensChanged() {
    broadcast_.publish({SystemEvent::ScreensChanged{}});
}

void SystemEventMonitor::networkReturned() {
    log_.info(LogCategory::app, "The network returned");
    broadcast_.publish({SystemEvent::NetworkReturned{}});
}

void SystemEventMonitor::receive(const std::vector<std::string>& openedURLs) {
    for (const auto& url : openedURLs) {
        const auto scheme = addressScheme(url);
        if (!scheme || !schemes_.contains(*scheme)) {
            log_.debug(LogCategory::app, "Ignored an address of another scheme");
            continue;
        }
        log_.info(LogCategory::app, "An address arrived for " + *scheme);
        broadcast_.publish({SystemEvent::UrlReceived{url}});
    }
}

} // namespace ov
