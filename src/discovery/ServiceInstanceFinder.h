#pragma once

#include "core/concurrency/Actor.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/time/TimeSpan.h"
#include "discovery/DNSServiceBrowseOwner.h"
#include "discovery/DNSServiceBrowseSession.h"
#include "discovery/ResolvedServiceInstance.h"

#include <asio/awaitable.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ov {

/// Finds one instance of a service type on the local network: browses, resolves the instances it
/// finds (at most `resolveLimit` at once; instances found beyond that are passed over until the
/// browse reports them again) and answers the first that resolves to an address. The way a
/// computer finds a display to connect to.
class ServiceInstanceFinder final : public Actor,
                                    public DNSServiceBrowseOwner,
                                    public std::enable_shared_from_this<ServiceInstanceFinder> {
public:
    static constexpr std::size_t resolveLimit = 16;

    struct Result {
        /// None when nothing resolved in time.
        std::optional<ResolvedServiceInstance> instance;
        /// How the browse stood at the end, which says why nothing was found.
        DNSServiceBrowseState state = DNSServiceBrowseState::searching;
    };

    static std::shared_ptr<ServiceInstanceFinder> make(const asio::any_io_executor& executor,
                                                       DNSServiceType serviceType,
                                                       ClockService& clock, LogSink& log,
                                                       std::unique_ptr<DNSServiceDaemon> daemon);

    /// Browses until an instance (named `name` when given) resolves or `timeout` passes, then stops
    /// browsing. One search at a time.
    asio::awaitable<Result> find(std::optional<std::string> name, TimeSpan timeout);

    DNSServiceBrowseSession& browseSession() override { return session_; }
    void browseReported(const DNSServiceBrowseEvent& event) override;
    asio::any_io_executor browseExecutor() const override { return strand(); }

private:
    ServiceInstanceFinder(const asio::any_io_executor& executor, DNSServiceType serviceType,
                          ClockService& clock, LogSink& log,
                          std::unique_ptr<DNSServiceDaemon> daemon);

    void begin(AsyncQueue<Result>::Feeder results, std::optional<std::string> name,
               TimeSpan timeout);
    void finish();
    void resolve(const DNSServiceInstance& instance, const std::string& domain);
    void resolved(std::uint64_t number, const DNSServiceReply& reply);
    void forget(std::uint64_t number);
    void answer(Result result);

    DNSServiceBrowseSession session_;
    ClockService& clock_;
    LogSink& log_;

    // Touched only on the strand.
    AsyncQueue<Result>::Feeder results_;
    std::optional<std::string> wanted_;
    std::map<DNSServiceInstance, std::uint64_t> resolving_;
    Task<void> deadline_;
};

} // namespace ov
