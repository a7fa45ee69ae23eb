/*
 * Keeps one requested service registered, with all state changes made on the actor's strand.
 * `request_` is what the owner wants and `operation_` the number of the registration now held at
 * the registrar; a request without an operation is waiting for a retry, an interface change or a
 * new call. Each new registration goes through `registerNow`, whether it comes from a new request,
 * a retry or an interface change. The registrar's replies are posted to the strand and matched by
 * number, and the resulting status is broadcast to subscribers.
 */
#include "discovery/DNSServiceAdvertiser.h"

#include "core/common/EnumTokens.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "ports/link/LinkPorts.h"

#include <fmt/format.h>
#include <net/if.h>

namespace ov {

// The last return covers whichever alternative the three tests above did not match.
std::string describe(const AdvertisementStatus& status) {
    if (const auto* registered = std::get_if<AdvertisementStatus::Registered>(&status.value)) {
        return fmt::format("registered({})", registered->name);
    }
    if (const auto* refused = std::get_if<AdvertisementStatus::Refused>(&status.value)) {
        return fmt::format("refused({})", toToken(refused->refusal));
    }
    if (std::holds_alternative<AdvertisementStatus::NotAdvertised>(status.value)) {
        return "notAdvertised";
    }
    return "registering";
}

// Gives 0 when no interface has that name, which `registerNow` takes as a missing interface.
std::uint32_t DNSServiceAdvertiser::systemInterfaceIndex(const std::string& systemName) {
    return ::if_nametoindex(systemName.c_str());
}

std::shared_ptr<DNSServiceAdvertiser> DNSServiceAdvertiser::make(const asio::any_io_executor& executor,
                                                                 DNSServiceType serviceType, std::string subject,
                                                                 ClockService& clock, LogSink& log,
                                                                 InterfaceListWatching* interfaceList,
                                                                 std::unique_ptr<ServiceRegistrar> registrar,
                                                                 InterfaceIndexLookup interfaceIndex) {
    // The reply handler needs a weak pointer, which exists only once a shared pointer owns the
    // object, so it is installed here and not in the constructor.
    std::shared_ptr<DNSServiceAdvertiser> advertiser(
        new DNSServiceAdvertiser(executor, std::move(serviceType), std::move(subject), clock, log, interfaceList,
                                 std::move(registrar), std::move(interfaceIndex)));
    std::weak_ptr<DNSServiceAdvertiser> weak = advertiser;
    // No strong reference on the registrar's thread: were it the last one, the advertiser would end
    // there, and stopping the registrar from its own thread cannot work.
    advertiser->registrar_->setReplyHandler([weak, strand = advertiser->strand()](RegistrationReply reply) {
        // Posting also keeps the order right: a reply that comes while `registerService` is still
        // running is handled only after `registerNow` has stored `operation_`.
        asio::post(strand, [weak, reply = std::move(reply)] {
            if (auto inner = weak.lock()) {
                inner->replyArrived(reply);
            }
        });
    });
    return advertiser;
}

DNSServiceAdvertiser::DNSServiceAdvertiser(const asio::any_io_executor& executor, DNSServiceType serviceType,
                                           std::string subject, ClockService& clock, LogSink& log,
                                           InterfaceListWatching* interfaceList,
                                           std::unique_ptr<ServiceRegistrar> registrar,
                                           InterfaceIndexLookup interfaceIndex)
    : Actor(executor), serviceType_(std::move(serviceType)), subject_(std::move(subject)), clock_(clock), log_(log),
      statuses_(Broadcast<AdvertisementStatus>::withLatest(AdvertisementStatus::notAdvertised(),
                                                           StreamBuffering::unbounded())),
      registrar_(std::move(registrar)), interfaceIndex_(std::move(interfaceIndex)), interfaceList_(interfaceList) {}

DNSServiceAdvertiser::~DNSServiceAdvertiser() {
    // A retry must not start a registration while the registrar is being torn down.
    retry_.cancel();
    // The registrar's thread may still be delivering a reply: stop it before the rest goes.
    registrar_.reset();
    statuses_.finish();
}

// Not coroutines themselves: the work and its arguments travel in the strand's body, which keeps
// by-value coroutine parameters out of the compiler's frame handling.
asio::awaitable<void> DNSServiceAdvertiser::advertise(ServiceRegistration registration) {
    return onStrand([self = shared_from_this(), registration = std::move(registration)]() mutable {
        self->take(std::move(registration));
    });
}

asio::awaitable<void> DNSServiceAdvertiser::withdraw() {
    return onStrand([self = shared_from_this()] {
        // Clearing the request first means that a retry or interface notification already on its
        // way finds nothing to register.
        self->request_.reset();
        self->cancelRegistration();
        self->interfaceWatch_.reset();
        self->publish(AdvertisementStatus::notAdvertised());
    });
}

// Chooses the smallest change that brings the registration in line with the new request: nothing
// if service and TXT record are the same, a TXT update if only the record differs, and otherwise a
// full registration. With no live operation it registers at once, which also cancels a pending
// retry.
void DNSServiceAdvertiser::take(ServiceRegistration registration) {
    std::optional<ServiceRegistration> previous = std::exchange(request_, std::move(registration));
    if (!operation_) {
        registerNow();
        return;
    }
    if (previous && request_->isSameService(*previous)) {
        if (request_->textRecord == registeredTextRecord_) {
            return;
        }
        // A failed update is not reported; it falls through to a full registration. The Avahi
        // registrar, for example, refuses an update for a number it has already dropped.
        if (registrar_->updateTextRecord(*operation_, request_->textRecord).isSuccess()) {
            registeredTextRecord_ = request_->textRecord;
            return;
        }
    }
    registerNow();
}

// Removes the old registration before making the new one, so at most one is held at a time.
void DNSServiceAdvertiser::registerNow() {
    cancelRegistration();
    if (!request_) {
        return;
    }
    // The watch starts before the lookup, so an interface that does not exist yet can still be
    // noticed when it appears.
    watchInterfaces(request_->interface.has_value());
    std::uint32_t index = 0;
    if (request_->interface) {
        index = interfaceIndex_(request_->interface->systemName);
        // Stored even when it is 0: if the interface later appears with index 4,
        // `interfacesChanged` sees 0 become 4 and registers.
        registeredInterfaceIndex_ = index;
        if (index == 0) {
            log_.warning(LogCategory::discovery, fmt::format("{} refused: interface {} does not exist", subject_,
                                                             request_->interface->systemName));
            publish(AdvertisementStatus::refused(AdvertisementRefusal::refusedBySystem));
            return;
        }
    }
    // Every attempt gets a fresh number, so a late reply to an earlier one cannot be taken for
    // this one's.
    const std::uint64_t number = nextNumber_++;
    const DNSServiceOutcome outcome = registrar_->registerService(number, serviceType_, *request_, index);
    if (!outcome.isSuccess()) {
        registrationFailed(outcome);
        return;
    }
    operation_ = number;
    registeredTextRecord_ = request_->textRecord;
    // While local network access stays denied, each retry would otherwise flip the status from
    // refused to registering and back. The refusal stands until a reply brings a different result.
    if (statuses_.latest() != AdvertisementStatus::refused(AdvertisementRefusal::localNetworkDenied)) {
        publish(AdvertisementStatus::registering());
    }
}

void DNSServiceAdvertiser::replyArrived(const RegistrationReply& reply) {
    // A reply of a registration that was removed meanwhile has nothing left to say.
    if (!operation_ || *operation_ != reply.number) {
        return;
    }
    if (!reply.outcome.isSuccess()) {
        registrationFailed(reply.outcome);
        return;
    }
    // Without the add flag the service is not registered at present, but the operation is kept,
    // and a later reply with the flag makes it registered again.
    if (reply.flags.isAdd()) {
        const std::string requested = request_ ? request_->name : std::string();
        // A reply without a name is taken to mean the requested one.
        const std::string name = reply.name.value_or(requested);
        if (name != requested) {
            log_.info(LogCategory::discovery,
                      fmt::format("{} registered as \"{}\" after the system renamed it", subject_, name));
        }
        publish(AdvertisementStatus::registered(name));
    } else {
        publish(AdvertisementStatus::registering());
    }
}

// Drops the failed registration, then decides by the kind of failure. A denial is tried again
// after two seconds and an absent daemon after one; any other failure sets no timer and waits for
// a new request or a changed interface index.
void DNSServiceAdvertiser::registrationFailed(const DNSServiceOutcome& outcome) {
    cancelRegistration();
    std::visit(
        [&](const auto& failure) {
            using Case = std::decay_t<decltype(failure)>;
            if constexpr (std::is_same_v<Case, DNSServiceOutcome::LocalNetworkDenied>) {
                publish(AdvertisementStatus::refused(AdvertisementRefusal::localNetworkDenied));
                scheduleRetry(TimeSpan::seconds(2));
            } else if constexpr (std::is_same_v<Case, DNSServiceOutcome::DaemonUnavailable>) {
                publish(AdvertisementStatus::registering());
                scheduleRetry(TimeSpan::seconds(1));
            } else if constexpr (std::is_same_v<Case, DNSServiceOutcome::Failed>) {
                publish(AdvertisementStatus::refused(AdvertisementRefusal::refusedBySystem));
                log_.warning(LogCategory::discovery,
                             fmt::format("{} refused by the system, DNS-SD error {}", subject_, failure.code));
            }
        },
        outcome.value);
}

void DNSServiceAdvertiser::scheduleRetry(TimeSpan delay) {
    std::weak_ptr<DNSServiceAdvertiser> weak = weak_from_this();
    retry_ = clock_.task(strand(), delay, [weak]() -> asio::awaitable<void> {
        if (auto self = weak.lock()) {
            // Checked when the delay ends, since the request may have been withdrawn or another
            // registration made in the meantime.
            if (self->request_ && !self->operation_) {
                self->registerNow();
            }
        }
        co_return;
    });
}

// Leaves `request_` alone so that the same request can be registered again. Once `operation_` is
// empty, replies still queued for the removed number are ignored.
void DNSServiceAdvertiser::cancelRegistration() {
    retry_.cancel();
    if (operation_) {
        registrar_->remove(*operation_);
    }
    operation_.reset();
    registeredTextRecord_.clear();
}

void DNSServiceAdvertiser::watchInterfaces(bool needed) {
    if (!needed) {
        interfaceWatch_.reset();
        return;
    }
    // An existing watch is kept across registrations; without an interface list, changes go
    // unnoticed.
    if (interfaceWatch_ || interfaceList_ == nullptr) {
        return;
    }
    // This object owns the subscription, so a strong reference in its callback would keep both
    // alive.
    std::weak_ptr<DNSServiceAdvertiser> weak = weak_from_this();
    interfaceWatch_ = interfaceList_->watch(strand(), [weak] {
        if (auto self = weak.lock()) {
            self->post([weak] {
                if (auto inner = weak.lock()) {
                    inner->interfacesChanged();
                }
            });
        }
    });
}

// Compares indexes because an interface can vanish and return under the same name. Going from 4 to
// 0 and then to 7 leads to a refusal and then a new registration, while changes to other
// interfaces do nothing.
void DNSServiceAdvertiser::interfacesChanged() {
    if (!request_ || !request_->interface) {
        return;
    }
    const std::uint32_t index = interfaceIndex_(request_->interface->systemName);
    if (index == registeredInterfaceIndex_) {
        return;
    }
    std::string lowerSubject = subject_;
    for (char& c : lowerSubject) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    log_.info(LogCategory::discovery, fmt::format("Interface {} changed; registering the {} again",
                                                  request_->interface->systemName, lowerSubject));
    registerNow();
}

void DNSServiceAdvertiser::publish(AdvertisementStatus status) {
    // The text is made first because the status is moved into the broadcast, and it is logged only
    // if the status changed.
    const std::string text = describe(status);
    if (statuses_.publishIfChanged(std::move(status))) {
        log_.info(LogCategory::discovery, fmt::format("{}: {}", subject_, text));
    }
}

} // namespace ov
