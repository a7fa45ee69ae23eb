/*
 * Lists the network interfaces that are up, sorts them into Wi-Fi and Ethernet, and publishes the
 * result as link facts. A read goes through the reader given at construction, or the system's own
 * list when none is given, and passes its facts to the broadcast. The first request for updates
 * starts a single polling task, which repeats that read until the inspector is gone.
 */
#include "app/host/InterfaceAddressInspector.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <map>
#include <system_error>

namespace ov::app {

namespace {

LinkKind kindOf(const std::filesystem::path& folder, const std::string& name) {
    // A name from the system never holds a slash; one that does is not looked up.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        std::error_code error;
        // The error code overload keeps a failed lookup from throwing; the interface then counts
        // as Ethernet.
        if (std::filesystem::exists(folder / name / "wireless", error)) {
            return LinkKind::wifi;
        }
    }
    return LinkKind::ethernet;
}

} // namespace

// The polling task takes weak_from_this, which works only while a shared_ptr owns the inspector,
// so instances are made here.
std::shared_ptr<InterfaceAddressInspector> InterfaceAddressInspector::make(asio::any_io_executor executor,
                                                                         std::shared_ptr<ClockService> clock, Reader read) {
    return std::shared_ptr<InterfaceAddressInspector>(
        new InterfaceAddressInspector(std::move(executor), std::move(clock), std::move(read)));
}

InterfaceAddressInspector::InterfaceAddressInspector(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                                     Reader read)
    : executor_(std::move(executor)), clock_(std::move(clock)),
      read_(read ? std::move(read) : Reader([] { return readInterfaces(); })),
      facts_(Broadcast<LinkFacts>::withLatest(LinkFacts::unread(), StreamBuffering::bufferingNewest(1))) {}

InterfaceAddressInspector::~InterfaceAddressInspector() {
    const std::lock_guard lock(mutex_);
    polling_.cancel();
}

std::vector<ClassifiedInterface> InterfaceAddressInspector::readInterfaces(const std::filesystem::path& networkClassFolder) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::map<std::string, ClassifiedInterface> found;
    // The system gives an entry per address, so one name can come up several times. An interface
    // with an IPv4 and a link-local IPv6 address ends as one record with both flags set.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)) {
            continue;
        }
        auto [place, isNew] = found.try_emplace(entry->ifa_name);
        auto& interface = place->second;
        if (isNew) {
            interface.interface = NetworkInterfaceID{entry->ifa_name};
            interface.kind = kindOf(networkClassFolder, entry->ifa_name);
        }
        interface.hasActiveLink = interface.hasActiveLink || (entry->ifa_flags & IFF_RUNNING);
        // An entry may carry no address; its name and link state are already noted by then.
        if (!entry->ifa_addr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_INET) {
            interface.hasIPv4Address = true;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) {
                interface.hasLinkLocalAddress = true;
            }
        }
    }
    freeifaddrs(list);
    // The map hands the interfaces over in name order, whatever order the system listed them in.
    std::vector<ClassifiedInterface> interfaces;
    for (auto& [name, interface] : found) {
        interfaces.push_back(std::move(interface));
    }
    return interfaces;
}

LinkFacts InterfaceAddressInspector::read() {
    auto facts = LinkFacts::make(CableState::unknown(), read_());
    facts_.publishIfChanged(facts);
    return facts;
}

asio::awaitable<LinkFacts> InterfaceAddressInspector::currentFacts() { co_return read(); }

AsyncQueue<LinkFacts> InterfaceAddressInspector::factUpdates() {
    // Reading before the stream is made lets its first value be the present facts, not the unread
    // ones.
    read();
    auto stream = facts_.makeStream();
    const std::lock_guard lock(mutex_);
    // Later calls find the task set and share it; the mutex keeps two first calls from starting
    // two.
    if (!polling_) {
        polling_ = spawnTask(executor_, [weak = weak_from_this(), clock = clock_]() -> asio::awaitable<void> {
            for (;;) {
                // A sleep that throws, as on cancellation, ends the polling quietly.
                try {
                    co_await clock->sleep(clock->now() + pollInterval);
                } catch (const std::system_error&) {
                    co_return;
                }
                // The inspector is held just for one read; a strong reference across the sleep
                // would keep it alive for as long as the task runs.
                auto inspector = weak.lock();
                if (!inspector) {
                    co_return;
                }
                inspector->read();
            }
        });
    }
    return stream;
}

asio::awaitable<LinkKind> InterfaceAddressInspector::linkKind(NetworkInterfaceID of, std::optional<InterfaceMedium> reportedAs) {
    // A medium reported as Wi-Fi or wired is taken at its word, and the system folder is consulted
    // only otherwise.
    if (reportedAs == InterfaceMedium::wifi) {
        co_return LinkKind::wifi;
    }
    if (reportedAs == InterfaceMedium::wired) {
        co_return LinkKind::ethernet;
    }
    co_return kindOf("/sys/class/net", of.systemName);
}

} // namespace ov::app
