/*
 * Settles a link's kind from the reported medium first and looks at the file system only when that
 * decides nothing, with `linkKind` as the awaitable front of `kindOf`.
 */
#include "app/host/InterfaceLinkInspector.h"

#include <system_error>

namespace ov::app {

asio::awaitable<LinkFacts> InterfaceLinkInspector::currentFacts() { co_return LinkFacts::unread(); }

AsyncQueue<LinkFacts> InterfaceLinkInspector::factUpdates() { return AsyncQueue<LinkFacts>(); }

asio::awaitable<LinkKind> InterfaceLinkInspector::linkKind(NetworkInterfaceID of,
                                                           std::optional<InterfaceMedium> reportedAs) {
    co_return kindOf(of, reportedAs);
}

LinkKind InterfaceLinkInspector::kindOf(const NetworkInterfaceID& interface,
                                        std::optional<InterfaceMedium> reportedAs) const {
    if (reportedAs == InterfaceMedium::wifi) {
        return LinkKind::wifi;
    }
    if (reportedAs == InterfaceMedium::wired) {
        return LinkKind::ethernet;
    }
    // A name from the system never holds a slash; one that does is not looked up.
    const auto& name = interface.systemName;
    // An empty name, "." or ".." would make the path below point at the folder itself or its
    // parent instead of one interface's entry. With the default folder, "wlan0" is looked up as
    // /sys/class/net/wlan0/wireless.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        std::error_code error;
        // The error code overload does not throw: a lookup that fails counts as not wireless and
        // ends as Ethernet.
        if (std::filesystem::exists(folder_ / name / "wireless", error)) {
            return LinkKind::wifi;
        }
    }
    return LinkKind::ethernet;
}

} // namespace ov::app
