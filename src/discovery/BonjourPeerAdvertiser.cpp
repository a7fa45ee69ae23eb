/*
 * Translates a peer announcement into the name, port and TXT bytes of a DNS-SD registration and
 * passes it to a DNSServiceAdvertiser. That advertiser does the registering, retrying and status
 * reporting, so this class keeps no state of its own beyond it. Values that do not fit their wire
 * fields are dropped or clamped here instead of being wrapped by a cast.
 */
#include "discovery/BonjourPeerAdvertiser.h"

#include "discovery/BonjourInstanceName.h"
#include "discovery/BonjourTextRecord.h"
#include "wire/discovery/AdvertisementRecord.h"

#include <algorithm>

namespace ov {

BonjourPeerAdvertiser::BonjourPeerAdvertiser(const asio::any_io_executor& executor, BonjourServiceType serviceType,
                                             ClockService& clock, LogSink& log, InterfaceListWatching* interfaceList,
                                             std::unique_ptr<ServiceRegistrar> registrar)
    : advertiser_(DNSServiceAdvertiser::make(executor, std::move(serviceType), "Advertisement", clock, log,
                                             interfaceList, std::move(registrar))) {}

// The registration is built during the call itself, not when the result is awaited.
asio::awaitable<void> BonjourPeerAdvertiser::advertise(PeerAnnouncement announcement) {
    return advertiser_->advertise(registration(announcement));
}

asio::awaitable<void> BonjourPeerAdvertiser::withdraw() { return advertiser_->withdraw(); }

AsyncQueue<AdvertisementStatus> BonjourPeerAdvertiser::statusUpdates() { return advertiser_->statusUpdates(); }

std::vector<std::uint8_t> BonjourPeerAdvertiser::textRecord(const PeerAnnouncement& announcement) {
    wire::AdvertisementRecord record;
    record.installation = announcement.installationID.uuid();
    const std::int64_t version = announcement.protocolVersion.number;
    // Outside 1 to 65,535 the record keeps its default version; a cast would turn 70,000 into
    // 4,464.
    if (version >= 1 && version <= 65'535) {
        record.protocolVersion = static_cast<std::uint16_t>(version);
    }
    // A Mac sets nothing and leaves the record's default kind in place.
    switch (announcement.deviceKind) {
    case DeviceKind::mac: break;
    case DeviceKind::iPad: record.deviceKind = wire::WireDeviceKind::iPad; break;
    case DeviceKind::iPhone: record.deviceKind = wire::WireDeviceKind::iPhone; break;
    }
    record.isIPv6Off = announcement.isIPv6Off;
    record.offersKeyboardMouse = announcement.offersKeyboardMouse;
    BonjourTextRecord::TextEntries entries;
    for (const auto& [key, value] : record.entries()) {
        entries.emplace(key, value);
    }
    return BonjourTextRecord::encode(entries);
}

// The name is cut to at most 63 bytes at a character boundary, and the port is clamped, so -1
// becomes 0 and 70,000 becomes 65,535.
ServiceRegistration BonjourPeerAdvertiser::registration(const PeerAnnouncement& announcement) {
    return ServiceRegistration{
        .name = BonjourInstanceName::registrable(announcement.name),
        .port = static_cast<std::uint16_t>(std::clamp<std::int64_t>(announcement.port.number(), 0, 65'535)),
        .textRecord = textRecord(announcement),
        .interface = announcement.interface,
    };
}

} // namespace ov
