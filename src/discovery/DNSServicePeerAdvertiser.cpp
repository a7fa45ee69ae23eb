/*
 * Turns a peer announcement into a service registration and passes it to the DNSServiceAdvertiser
 * it holds, which also serves withdrawals and status updates. The registration is put together by
 * static functions that read nothing but the announcement, so they can be used without an
 * advertiser.
 */
#include "discovery/DNSServicePeerAdvertiser.h"

#include "discovery/DNSServiceInstanceName.h"
#include "discovery/DNSServiceTextRecord.h"
#include "wire/discovery/AdvertisementRecord.h"

#include <algorithm>

namespace ov {

DNSServicePeerAdvertiser::DNSServicePeerAdvertiser(const asio::any_io_executor& executor, DNSServiceType serviceType,
                                             ClockService& clock, LogSink& log, InterfaceListWatching* interfaceList,
                                             std::unique_ptr<ServiceRegistrar> registrar)
    : advertiser_(DNSServiceAdvertiser::make(executor, std::move(serviceType), "Advertisement", clock, log,
                                             interfaceList, std::move(registrar))) {}

asio::awaitable<void> DNSServicePeerAdvertiser::advertise(PeerAnnouncement announcement) {
    // Not a coroutine itself: the registration is built during the call, before the returned
    // awaitable is awaited.
    return advertiser_->advertise(registration(announcement));
}

asio::awaitable<void> DNSServicePeerAdvertiser::withdraw() { return advertiser_->withdraw(); }

AsyncQueue<AdvertisementStatus> DNSServicePeerAdvertiser::statusUpdates() { return advertiser_->statusUpdates(); }

std::vector<std::uint8_t> DNSServicePeerAdvertiser::textRecord(const PeerAnnouncement& announcement) {
    wire::AdvertisementRecord record;
    record.installation = announcement.installationID.uuid();
    const std::int64_t version = announcement.protocolVersion.number;
    // Checked before the cast, which would wrap: 65,537 would otherwise be announced as version 1.
    // Outside the range the record's field is left untouched.
    if (version >= 1 && version <= 65'535) {
        record.protocolVersion = static_cast<std::uint16_t>(version);
    }
    switch (announcement.deviceKind) {
    case DeviceKind::computer: break;
    case DeviceKind::iPad: record.deviceKind = wire::WireDeviceKind::iPad; break;
    case DeviceKind::iPhone: record.deviceKind = wire::WireDeviceKind::iPhone; break;
    }
    record.isIPv6Off = announcement.isIPv6Off;
    record.offersKeyboardMouse = announcement.offersKeyboardMouse;
    DNSServiceTextRecord::TextEntries entries;
    for (const auto& [key, value] : record.entries()) {
        entries.emplace(key, value);
    }
    return DNSServiceTextRecord::encode(entries);
}

ServiceRegistration DNSServicePeerAdvertiser::registration(const PeerAnnouncement& announcement) {
    return ServiceRegistration{
        .name = DNSServiceInstanceName::registrable(announcement.name),
        .port = static_cast<std::uint16_t>(std::clamp<std::int64_t>(announcement.port.number(), 0, 65'535)),
        .textRecord = textRecord(announcement),
        .interface = announcement.interface,
    };
}

} // namespace ov
