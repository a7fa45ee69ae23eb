/*
 * Runs a search as a browse whose finds are each resolved, with a deadline racing the lookups.
 * `find` moves onto the strand, starts everything through `begin` and waits on a queue; browse
 * events start or drop lookups, and the first usable reply or the deadline puts its result in that
 * queue through `answer`. `resolving_` ties each instance to its operation number and must stay in
 * step with the session's operations, which is why both are removed together in `forget`.
 */
#include "discovery/ServiceInstanceFinder.h"

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "discovery/DNSServiceBrowseEvent.h"

#include <fmt/format.h>

namespace ov {

std::shared_ptr<ServiceInstanceFinder>
ServiceInstanceFinder::make(const asio::any_io_executor& executor, DNSServiceType serviceType,
                            ClockService& clock, LogSink& log,
                            std::unique_ptr<DNSServiceDaemon> daemon) {
    return std::shared_ptr<ServiceInstanceFinder>(
        new ServiceInstanceFinder(executor, std::move(serviceType), clock, log, std::move(daemon)));
}

ServiceInstanceFinder::ServiceInstanceFinder(const asio::any_io_executor& executor,
                                             DNSServiceType serviceType, ClockService& clock,
                                             LogSink& log, std::unique_ptr<DNSServiceDaemon> daemon)
    : Actor(executor), session_(std::move(serviceType), std::move(daemon), clock, log),
      clock_(clock), log_(log) {}

asio::awaitable<ServiceInstanceFinder::Result>
ServiceInstanceFinder::find(std::optional<std::string> name, TimeSpan timeout) {
    // Not a coroutine itself: the arguments travel in the strand's body.
    return onStrand(
        [self = shared_from_this(), name = std::move(name), timeout]() -> asio::awaitable<Result> {
            // There is room for one result and `answer` closes the queue after its push, so
            // whichever of a lookup and the deadline comes first settles the search.
            AsyncQueue<Result> results(StreamBuffering::bufferingOldest(1));
            self->begin(results.feeder(), name, timeout);
            // Browsing stops however the wait ends, a cancelled one included.
            struct Finish {
                ServiceInstanceFinder* finder;
                ~Finish() { finder->finish(); }
            } finish{self.get()};
            auto result = co_await results.next(asio::use_awaitable);
            // The result is built before `finish` runs in the guard's destructor, so the state
            // read here is that of the browse before it was stopped. A wait that ends without a
            // value still gives a result, with no instance.
            co_return result.value_or(Result{std::nullopt, self->session_.state()});
        });
}

void ServiceInstanceFinder::begin(AsyncQueue<Result>::Feeder results,
                                  std::optional<std::string> name, TimeSpan timeout) {
    results_ = std::move(results);
    wanted_ = std::move(name);
    std::weak_ptr<ServiceInstanceFinder> weak = weak_from_this();
    // The deadline holds the finder weakly, so a long timeout does not keep it alive. It runs on
    // the strand, so it cannot overlap a reply being handled there.
    deadline_ = clock_.task(strand(), timeout, [weak]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            self->answer(Result{std::nullopt, self->session_.state()});
        }
        co_return;
    });
    // Started last, so the queue, the wanted name and the deadline are in place before anything
    // can be reported.
    session_.start(shared_from_this());
}

void ServiceInstanceFinder::finish() {
    deadline_ = Task<void>();
    session_.stop();
    // With no entries left, a late reply finds no match in `resolved` and is ignored.
    resolving_.clear();
    results_ = {};
}

void ServiceInstanceFinder::browseReported(const DNSServiceBrowseEvent& event) {
    std::visit(
        [&](const auto& what) {
            using Kind = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Found>) {
                resolve(what.instance, what.domain);
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Lost>) {
                // A lost instance may have no lookup, because its name was not wanted, the limit
                // was reached or its lookup had already failed.
                if (const auto found = resolving_.find(what.instance); found != resolving_.end()) {
                    forget(found->second);
                }
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::LookupFailed>) {
                forget(what.number);
            } else if constexpr (std::is_same_v<Kind, DNSServiceBrowseEvent::Ended>) {
                resolving_.clear(); // the session dropped every operation
            }
        },
        event.value);
}

void ServiceInstanceFinder::resolve(const DNSServiceInstance& instance, const std::string& domain) {
    // An instance reported again keeps its running lookup. Without that check, a second operation
    // would start whose number `emplace` below would not store, leaving it untracked.
    if ((wanted_ && instance.name != *wanted_) || resolving_.contains(instance) ||
        resolving_.size() >= resolveLimit) {
        return;
    }
    const DNSServiceRequest request{
        DNSServiceRequest::Resolve{instance, session_.serviceType(), domain}};
    const auto number =
        session_.adopt(request, [this](std::uint64_t number, const DNSServiceReply& reply) {
            resolved(number, reply);
        });
    // A lookup that cannot start is logged and leaves no entry, so it takes none of the 16 places
    // and a later report of the instance can try again.
    if (!number) {
        log_.info(LogCategory::discovery, fmt::format("Could not resolve \"{}\": {}", instance.name,
                                                      number.error().description()));
        return;
    }
    resolving_.emplace(instance, *number);
}

void ServiceInstanceFinder::resolved(std::uint64_t number, const DNSServiceReply& reply) {
    // The map is keyed by instance while replies carry a number, so this is a linear search, over
    // at most 16 entries.
    const auto entry = std::find_if(resolving_.begin(), resolving_.end(),
                                    [number](const auto& item) { return item.second == number; });
    if (entry == resolving_.end()) {
        return;
    }
    if (!reply.error.isSuccess()) {
        log_.info(LogCategory::discovery,
                  fmt::format("Could not resolve \"{}\": {}", entry->first.name,
                              reply.error.description()));
        forget(number);
        return;
    }
    // A success without an address or with port 0 is not yet an answer. The entry stays, so a
    // later reply to the same operation can complete it.
    if (!reply.address || reply.port == 0) {
        return;
    }
    // A missing host name does not hold up the answer; it becomes an empty string, since the
    // address and port are enough to connect.
    ResolvedServiceInstance resolved{entry->first, reply.hostTarget.value_or(std::string()),
                                     *reply.address, reply.port,
                                     DNSServiceTextRecord::decode(reply.textRecord)};
    answer(Result{std::move(resolved), session_.state()});
}

void ServiceInstanceFinder::forget(std::uint64_t number) {
    session_.operations().remove(number);
    std::erase_if(resolving_, [number](const auto& item) { return item.second == number; });
}

void ServiceInstanceFinder::answer(Result result) {
    results_.push(std::move(result));
    results_.close();
}

} // namespace ov
