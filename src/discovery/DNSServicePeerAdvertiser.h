#pragma once

#include "discovery/DNSServiceAdvertiser.h"
#include "ports/identity/PeerAdvertiser.h"

#include <memory>

namespace ov {

/// The display's advertisement: each announcement becomes one registration of the display's
/// service type with its TXT record.
class DNSServicePeerAdvertiser final : public PeerAdvertiser {
public:
    DNSServicePeerAdvertiser(const asio::any_io_executor& executor, DNSServiceType serviceType, ClockService& clock,
                          LogSink& log, InterfaceListWatching* interfaceList,
                          std::unique_ptr<ServiceRegistrar> registrar);

    asio::awaitable<void> advertise(PeerAnnouncement announcement) override;
    asio::awaitable<void> withdraw() override;
    AsyncQueue<AdvertisementStatus> statusUpdates() override;

    /// Name cut to one DNS label, port clamped to 0 to 65,535, TXT record from the announcement.
    static ServiceRegistration registration(const PeerAnnouncement& announcement);
    /// The display's TXT record: a Mac sends no "kind", a protocol version outside 1 to 65,535 no
    /// "protocol".
    static std::vector<std::uint8_t> textRecord(const PeerAnnouncement& announcement);

private:
    std::shared_ptr<DNSServiceAdvertiser> advertiser_;
};

} // namespace ov
