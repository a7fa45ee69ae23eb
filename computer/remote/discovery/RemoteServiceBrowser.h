#pragma once

#include "computer/remote/discovery/RemoteSightings.h"
#include "computer/remote/ports/RemoteServices.h"
#include "core/concurrency/Actor.h"
#include "core/concurrency/Broadcast.h"
#include "discovery/DNSServiceBrowseOwner.h"
#include "discovery/DNSServiceBrowseSession.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ov {

/// Browses for computers' remote-access services ("_ovremote._udp") while anybody listens: resolves
/// each instance to its port, TXT record, host and addresses, and publishes the sightings (one per
/// instance name) or the local network's refusal, only when they changed. Resolves at most 32
/// instances at once; up to 32 more wait for a free slot, and any beyond are dropped until the
/// browse reports them again.
///
/// The daemon's resolve answers host, port, TXT record and one address of the host at a time; a new
/// host target starts the address list afresh.
class RemoteServiceBrowser final : public Actor,
                                   public DNSServiceBrowseOwner,
                                   public RemoteServiceBrowsing,
                                   public std::enable_shared_from_this<RemoteServiceBrowser> {
public:
    static constexpr std::size_t instanceLimit = 32;

    static std::shared_ptr<RemoteServiceBrowser> make(const asio::any_io_executor& executor, ClockService& clock,
                                                      LogSink& log, std::unique_ptr<DNSServiceDaemon> daemon);

    AsyncQueue<RemoteServiceBrowse> browse() override;

    DNSServiceBrowseSession& browseSession() override { return session_; }
    void browseReported(const DNSServiceBrowseEvent& event) override;
    asio::any_io_executor browseExecutor() const override { return strand(); }

private:
    struct Instance {
        ResolvedRemoteInstance resolved;
        std::optional<std::uint64_t> resolve;
        std::optional<std::string> host;
    };

    RemoteServiceBrowser(const asio::any_io_executor& executor, ClockService& clock, LogSink& log,
                         std::unique_ptr<DNSServiceDaemon> daemon);

    void synchroniseBrowsing();
    void addInstance(const DNSServiceInstance& instance, const std::string& domain);
    void removeInstance(const DNSServiceInstance& instance);
    void resolved(std::uint64_t number, const DNSServiceReply& reply);
    void lookupFailed(std::uint64_t number, const DNSServiceOutcome& outcome);
    void publish();

    DNSServiceBrowseSession session_;
    LogSink& log_;
    Broadcast<RemoteServiceBrowse> updates_;
    // Touched only on the strand.
    std::map<DNSServiceInstance, Instance> instances_;
    std::map<DNSServiceInstance, std::string> waiting_;
};

} // namespace ov
