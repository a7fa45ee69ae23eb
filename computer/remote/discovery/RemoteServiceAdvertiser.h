#pragma once

#include "computer/remote/ports/RemoteServices.h"
#include "discovery/DNSServiceAdvertiser.h"

#include <memory>

namespace ov {

/// Advertises the remote-access service ("_ovremote._udp") on a UDP port with a TXT record under a
/// random eight-character instance name. The name is new on every call, so every call registers
/// anew.
class RemoteServiceAdvertiser final : public RemoteServiceAdvertising {
public:
    /// `registrar` serves the advertiser's registrations; no interface list is watched.
    RemoteServiceAdvertiser(const asio::any_io_executor& executor, ClockService& clock, LogSink& log,
                            std::unique_ptr<ServiceRegistrar> registrar);

    asio::awaitable<void> advertise(std::uint16_t port, RemoteTextRecord textRecord) override;
    asio::awaitable<void> withdraw() override;
    AsyncQueue<AdvertisementStatus> statusUpdates() override;

private:
    std::shared_ptr<DNSServiceAdvertiser> advertiser_;
};

} // namespace ov
