/*
 * Announces a port and text record as a remote service by packing them into a registration for an
 * inner advertiser, which also handles withdrawal and status updates.
 */
#include "discovery/RemoteServiceAdvertiser.h"

#include "discovery/BonjourInstanceName.h"
#include "discovery/BonjourServiceType.h"
#include "discovery/BonjourTextRecord.h"

namespace ov {

RemoteServiceAdvertiser::RemoteServiceAdvertiser(const asio::any_io_executor& executor, ClockService& clock,
                                                 LogSink& log, std::unique_ptr<ServiceRegistrar> registrar)
    : advertiser_(DNSServiceAdvertiser::make(executor, BonjourServiceType::remote(), "Remote advertisement", clock, log,
                                             nullptr, std::move(registrar))) {}

asio::awaitable<void> RemoteServiceAdvertiser::advertise(std::uint16_t port, RemoteTextRecord textRecord) {
    const BonjourTextRecord::ByteEntries entries(textRecord.begin(), textRecord.end());
    // A name is drawn on every call, so advertising again, even on the same port, normally makes a
    // different service by `isSameService`, not an update of the TXT record. The empty last field
    // announces on every interface.
    ServiceRegistration registration{BonjourInstanceName::random(8), port, BonjourTextRecord::encodeBytes(entries),
                                     std::nullopt};
    co_await advertiser_->advertise(std::move(registration));
}

asio::awaitable<void> RemoteServiceAdvertiser::withdraw() { co_await advertiser_->withdraw(); }

AsyncQueue<AdvertisementStatus> RemoteServiceAdvertiser::statusUpdates() { return advertiser_->statusUpdates(); }

} // namespace ov
