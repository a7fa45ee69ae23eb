/*
 * Adapts the general service advertiser to the remote-access service type and forwards withdrawal
 * and status updates to it unchanged.
 */
#include "computer/remote/discovery/RemoteServiceAdvertiser.h"

#include "discovery/DNSServiceInstanceName.h"
#include "discovery/DNSServiceTextRecord.h"
#include "discovery/DNSServiceType.h"

namespace ov {

RemoteServiceAdvertiser::RemoteServiceAdvertiser(const asio::any_io_executor& executor, ClockService& clock,
                                                 LogSink& log, std::unique_ptr<ServiceRegistrar> registrar)
    : advertiser_(DNSServiceAdvertiser::make(executor, DNSServiceType::remote(), "Remote advertisement", clock, log,
                                             nullptr, std::move(registrar))) {}

asio::awaitable<void> RemoteServiceAdvertiser::advertise(std::uint16_t port, RemoteTextRecord textRecord) {
    // The entries are copied into the container the encoder takes. The registration owns the
    // encoded bytes and is moved into the advertiser, so it does not depend on the locals here.
    const DNSServiceTextRecord::ByteEntries entries(textRecord.begin(), textRecord.end());
    // A fresh name also means that advertising the same port and record twice still yields two
    // different registrations.
    ServiceRegistration registration{DNSServiceInstanceName::random(8), port, DNSServiceTextRecord::encodeBytes(entries),
                                     std::nullopt};
    co_await advertiser_->advertise(std::move(registration));
}

asio::awaitable<void> RemoteServiceAdvertiser::withdraw() { co_await advertiser_->withdraw(); }

AsyncQueue<AdvertisementStatus> RemoteServiceAdvertiser::statusUpdates() { return advertiser_->statusUpdates(); }

} // namespace ov
