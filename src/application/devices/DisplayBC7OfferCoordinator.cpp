/*
 * Decides which BC7 offer the display makes to computers and publishes it as a state that others
 * read or follow. A probe's answer sets the offer, a guard made from the first passed probe can
 * withdraw parts of it for a while, and a grant can narrow the layer to one computer. Work is
 * posted to the actor's strand, where each change copies the latest state, edits it and publishes
 * it. Requests to probe again wait until no tile streams run and no probe is open. Background
 * tasks hold the coordinator weakly, so they do not keep it alive.
 */
#include "application/devices/DisplayBC7OfferCoordinator.h"

#include "core/blockvideo/BC7OfferShaping.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"


#include <exception>
#include <string>

namespace ov {
namespace {

constexpr LogCategory bc7Category = LogCategory::displaySession;

std::string answerText(const BC7ProbeAnswer& answer) {
    switch (answer.kind) {
    case BC7ProbeAnswer::Kind::passed: {
        // A passed answer must carry figures, as they are read here without a check.
        const auto& figures = *answer.figures;
        // This display composes on the processor and states the "apple" class for it (the class
        // that takes the overlay path); the log names what does the work.
        const std::string composer =
            figures.gpu == GpuClass::apple
                ? std::string("composed on the processor")
                : std::string(EnumTokens<GpuClass>::tokens[static_cast<std::size_t>(figures.gpu)]) + " GPU";
        return "passed, " + composer + ", ceiling " + figures.ceiling.description();
    }
    case BC7ProbeAnswer::Kind::failed: return "failed";
    case BC7ProbeAnswer::Kind::transient: return "transient";
    }
    return "failed";
}

// The value itself is the index into the token table, so the enumerators must count up from zero
// in the table's order.
template <class E>
std::string tokenOf(E value) {
    return std::string(EnumTokens<E>::tokens[static_cast<std::size_t>(value)]);
}

} // namespace

// A placeholder for "not known yet", distinct from no offer at all: `currentOffer` returns it
// while there is no answer or just a transient one.
BC7Offer DisplayBC7State::pendingOffer() {
    BC7Offer offer;
    offer.largestRaster = {64, 64};
    offer.tileSide = 64;
    offer.compression = TileCompression::lz4;
    offer.layer = false;
    offer.full = false;
    offer.ceiling = BitRate(0);
    return offer;
}

std::optional<BC7Offer> DisplayBC7State::share(const InstallationID& computer, std::optional<PixelSize> surface) const {
    if (!offer) {
        return std::nullopt;
    }
    // The placeholder goes out as it is, since it holds no measured figures to shape or divide.
    if (isPending(*offer)) {
        return offer;
    }
    BC7Offer share = surface ? shapedBC7(*offer, *surface) : *offer;
    // The asking computer is counted whether or not it carries tiles yet, and the set keeps it
    // from counting twice. With A and B streaming, C gets its share of a ceiling split three ways,
    // while A gets one split two ways.
    std::set<InstallationID> carrying = tileStreams;
    carrying.insert(computer);
    share.ceiling = bc7CeilingShare(share.ceiling, static_cast<std::int64_t>(carrying.size()));
    // Without a holder each computer keeps the layer as offered; with one, the others lose it here
    // although the common offer still includes it.
    if (layerHolder && *layerHolder != computer) {
        share.layer = false;
    }
    return share.isUsable() ? std::optional<BC7Offer>(share) : std::nullopt;
}

std::shared_ptr<DisplayBC7OfferCoordinator> DisplayBC7OfferCoordinator::make(
    const asio::any_io_executor& executor, std::shared_ptr<BlockDecodeProbe> probe, bool offersLayer,
    ExperimentSwitches experiments, std::shared_ptr<ClockService> clock, BC7Analytics analytics,
    std::shared_ptr<LogSink> log) {
    return std::make_shared<DisplayBC7OfferCoordinator>(executor, std::move(probe), offersLayer, std::move(experiments),
                                                        std::move(clock), std::move(analytics), std::move(log));
}

DisplayBC7OfferCoordinator::DisplayBC7OfferCoordinator(const asio::any_io_executor& executor,
                                                       std::shared_ptr<BlockDecodeProbe> probe, bool offersLayer,
                                                       ExperimentSwitches experiments,
                                                       std::shared_ptr<ClockService> clock, BC7Analytics analytics,
                                                       std::shared_ptr<LogSink> log)
    : Actor(executor), probe_(std::move(probe)), offersLayer_(offersLayer), experiments_(std::move(experiments)),
      clock_(std::move(clock)), analytics_(std::move(analytics)), log_(std::move(log)),
      published_(Broadcast<DisplayBC7State>::withLatest(DisplayBC7State{}, StreamBuffering::bufferingNewest(1))) {}

DisplayBC7State DisplayBC7OfferCoordinator::state() const { return *published_.latest(); }

AsyncQueue<DisplayBC7State> DisplayBC7OfferCoordinator::updates() { return published_.makeStream(); }

void DisplayBC7OfferCoordinator::start(AsyncQueue<std::optional<DisplayPanel>> displayConfigurations) {
    Actor::post([self = shared_from_this(), configurations = std::move(displayConfigurations)]() mutable {
        // A repeated start does nothing while the watches stand; `stop` empties them, after which
        // a start takes effect again.
        if (!self->watches_.empty()) {
            return;
        }
        self->watches_.push_back(self->spawn(
            [weak = self->weak_from_this(), changes = self->probe_->deviceChanges(),
             clock = self->clock_]() mutable -> asio::awaitable<void> {
                for (;;) {
                    const auto change = co_await changes.next();
                    if (!change) {
                        co_return;
                    }
                    if (auto coordinator = weak.lock()) {
                        // Read by `failureCause` to blame a recent GPU change. The display
                        // configuration watch below leaves it untouched.
                        coordinator->deviceChangedAt_ = clock->now();
                        coordinator->log_->info(bc7Category, "the GPU changed; BC7 decoding is checked again");
                        coordinator->askForProbe();
                    }
                }
            }));
        self->watches_.push_back(self->spawn(
            [weak = self->weak_from_this(), configurations = std::move(configurations)]() mutable -> asio::awaitable<void> {
                // The outer optional means no value has arrived yet, the inner one that there is
                // no panel. The first value is just the baseline: for panel A, A, none, B, a probe
                // is asked for at "none" and at B.
                std::optional<std::optional<DisplayPanel>> last;
                for (;;) {
                    auto configuration = co_await configurations.next();
                    if (!configuration) {
                        co_return;
                    }
                    const bool changed = last.has_value() && !(*last == *configuration);
                    last = std::move(*configuration);
                    if (!changed) {
                        continue;
                    }
                    if (auto coordinator = weak.lock()) {
                        coordinator->log_->info(bc7Category,
                                                "the display configuration changed; BC7 decoding is checked again");
                        coordinator->askForProbe();
                    }
                }
            }));
        self->run();
    });
}

void DisplayBC7OfferCoordinator::stop() {
    Actor::post([self = shared_from_this()] {
        for (auto& watch : self->watches_) {
            watch.cancel();
        }
        self->watches_.clear();
        self->probing_.cancel();
        self->probing_ = Task<void>();
        // Cleared so that a probe finishing after the stop is dropped by `finished`.
        self->isProbing_ = false;
        for (auto& [withdrawal, task] : self->reoffers_) {
            task.cancel();
        }
        self->reoffers_.clear();
        // The probe that would have woken them is cancelled, so callers of `settledState` are
        // released here with the state as it stands.
        self->resumeWaiters();
    });
}

// While tiles are streaming or a probe is open the request is only remembered. Several requests
// collapse into one rerun, started by `finished` or when the last tile stream ends.
void DisplayBC7OfferCoordinator::askForProbe() {
    if (!state().tileStreams.empty() || isProbing_) {
        rerunDue_ = true;
        return;
    }
    run();
}

void DisplayBC7OfferCoordinator::run() {
    if (isProbing_) {
        rerunDue_ = true;
        return;
    }
    // Cleared before the probe begins, so a request arriving during it marks a fresh rerun instead
    // of being lost.
    rerunDue_ = false;
    // Without a definitive answer this publishes the placeholder; an earlier definitive answer
    // keeps deciding the offer while the new probe runs.
    publishOffer();
    isProbing_ = true;
    const auto probeOverride = experiments_.bc7ProbeOverride;
    probing_ = spawn([weak = weak_from_this(), clock = clock_, probe = probe_,
                      probeOverride]() -> asio::awaitable<void> {
        const MonotonicInstant start = clock->now();
        BC7ProbeAnswer answer;
        // An override skips the probe and supplies a failed or transient answer, which then takes
        // the same path through `finished`.
        if (!probeOverride) {
            answer = co_await probe->run();
        } else {
            answer = *probeOverride == BC7ProbeOverride::fail ? BC7ProbeAnswer::failed() : BC7ProbeAnswer::transient();
        }
        const TimeSpan elapsed = clock->now() - start;
        if (auto coordinator = weak.lock()) {
            coordinator->finished(answer, elapsed);
        }
    });
}

void DisplayBC7OfferCoordinator::finished(BC7ProbeAnswer answer, TimeSpan elapsed) {
    if (!isProbing_) {
        return; // stopped meanwhile
    }
    isProbing_ = false;
    probing_ = Task<void>();
    // The probe's own figure is preferred; the elapsed time measured around the call covers
    // answers without figures.
    const TimeSpan duration = answer.figures ? answer.figures->duration : elapsed;
    if (analytics_) {
        analytics_(BC7AnalyticsEvent{BC7AnalyticsEvent::ProbeFinished{answer, duration}});
    }
    log_->info(bc7Category, "BC7 decode probe: " + answerText(answer));
    // An indefinite answer never replaces a definitive one, so a transient result after a pass
    // leaves the offer standing.
    if (answer.isDefinitive() || !answer_ || !answer_->isDefinitive()) {
        answer_ = answer;
    }
    // The guard is made once and kept through later probes, so a new pass refreshes the figures
    // without undoing a withdrawal that is still cooling down.
    if (answer_->kind == BC7ProbeAnswer::Kind::passed && !tileGuard_) {
        tileGuard_ = DisplayTileGuard::fromProbe(*answer_->figures, offersLayer_);
    }
    publishOffer();
    resumeWaiters();
    // The probing flag must already be down, or `run` would just mark another rerun. If tiles are
    // streaming, the mark stays for `tileStreamChanged`.
    if (rerunDue_ && state().tileStreams.empty()) {
        run();
    }
}

// No offer means BC7 is refused; the placeholder means the answer is still open. The experiment
// switch and withholding come first, so they suppress even the placeholder. After a pass, figures
// come from the latest kept answer and permissions from the guard.
std::optional<BC7Offer> DisplayBC7OfferCoordinator::currentOffer() const {
    if (experiments_.disablesBC7 || isWithheld_) {
        return std::nullopt;
    }
    if (!answer_ || answer_->kind == BC7ProbeAnswer::Kind::transient) {
        return DisplayBC7State::pendingOffer();
    }
    if (answer_->kind == BC7ProbeAnswer::Kind::failed || !tileGuard_) {
        return std::nullopt;
    }
    return offeredBC7(*answer_->figures, tileGuard_->offersLayer, tileGuard_->offersFull);
}

void DisplayBC7OfferCoordinator::publishOffer() {
    DisplayBC7State next = state();
    next.offer = currentOffer();
    publish(std::move(next));
}

void DisplayBC7OfferCoordinator::publish(DisplayBC7State next) { published_.publishIfChanged(std::move(next)); }

void DisplayBC7OfferCoordinator::tileStreamChanged(InstallationID computer, bool carriesTiles, bool runsFully) {
    Actor::post([self = shared_from_this(), computer, carriesTiles, runsFully] {
        DisplayBC7State next = self->state();
        if (carriesTiles) {
            next.tileStreams.insert(computer);
        } else {
            next.tileStreams.erase(computer);
        }
        if (runsFully) {
            self->fullStreams_.insert(computer);
        } else {
            self->fullStreams_.erase(computer);
        }
        self->layerGrant_.streamChanged(computer, carriesTiles);
        if (self->tileGuard_) {
            self->tileGuard_->streamsChanged();
        }
        // Read after the grant has heard of the change, so the holder and the set of streams are
        // published together in one state.
        next.layerHolder = self->layerGrant_.holder();
        // Taken before the state is moved away by the publish below.
        const bool empty = next.tileStreams.empty();
        self->publish(std::move(next));
        if (empty && self->rerunDue_) {
            self->run();
        }
    });
}

void DisplayBC7OfferCoordinator::withhold(bool withheld) {
    Actor::post([self = shared_from_this(), withheld] {
        if (withheld == self->isWithheld_) {
            return;
        }
        // Only the offer is affected: the answer, the guard and any running cooldowns stay, so
        // lifting the withholding restores whatever they allow by then.
        self->isWithheld_ = withheld;
        self->log_->info(bc7Category, withheld ? "BC7 withheld while picture in picture shows"
                                               : "BC7 offered again after picture in picture");
        self->publishOffer();
    });
}

void DisplayBC7OfferCoordinator::judge(TileGuardWindow window) {
    Actor::post([self = shared_from_this(), window = std::move(window)] {
        if (self->isWithheld_ || !self->tileGuard_) {
            return;
        }
        // While the grant is still judging, the window goes to it alone and is not also held
        // against the guard, so the layer is narrowed to one computer before it can be withdrawn
        // from all.
        if (self->tileGuard_->offersLayer && self->layerGrant_.judges()) {
            self->judgeGrant(window);
            return;
        }
        const auto verdict = self->tileGuard_->judge(window, !self->fullStreams_.empty());
        if (!verdict) {
            return;
        }
        if (self->analytics_) {
            self->analytics_(BC7AnalyticsEvent{BC7AnalyticsEvent::GuardTripped{verdict->withdrawn, verdict->cause}});
        }
        // Whole seconds by integer division: a cooldown of 1,500,000,000 ns is logged as 1 s.
        self->log_->warning(bc7Category, "BC7 " + tokenOf(verdict->withdrawn) + " withdrawn for " +
                                             std::to_string(verdict->cooldown.nanoseconds() / 1'000'000'000) +
                                             " s: " + tokenOf(verdict->cause) + " over its limit");
        self->publishOffer();
        const MonotonicInstant deadline = self->clock_->now() + verdict->cooldown;
        // Tasks are kept per kind of withdrawal, so different parts cool down independently and
        // `stop` can cancel them.
        self->reoffers_[verdict->withdrawn] =
            self->spawn([weak = self->weak_from_this(), clock = self->clock_, deadline, withdrawal = verdict->withdrawn,
                         cooldown = verdict->cooldown]() -> asio::awaitable<void> {
                co_await clock->sleep(deadline); // a cancelled sleep throws and ends the task
                if (auto coordinator = weak.lock()) {
                    coordinator->reoffer(withdrawal, cooldown);
                }
            });
    });
}

// Ends a cooldown. The guard is restored before publishing because `currentOffer` reads its flags;
// the entry erased first belongs to the task making this call, and the arguments are copies that
// do not depend on it.
void DisplayBC7OfferCoordinator::reoffer(TileWithdrawal withdrawal, TimeSpan cooldown) {
    reoffers_.erase(withdrawal);
    if (tileGuard_) {
        tileGuard_->restore(withdrawal);
    }
    log_->info(bc7Category, "BC7 " + tokenOf(withdrawal) + " offered again after " +
                                std::to_string(cooldown.nanoseconds() / 1'000'000'000) + " s");
    publishOffer();
}

void DisplayBC7OfferCoordinator::judgeGrant(const TileGuardWindow& window) {
    const auto cause = layerGrant_.judge(window);
    const auto holder = layerGrant_.holder();
    // Both are needed: a cause without a holder would leave nobody to name in the state.
    if (!cause || !holder) {
        return;
    }
    if (analytics_) {
        analytics_(BC7AnalyticsEvent{BC7AnalyticsEvent::GuardTripped{TileWithdrawal::layerToOne, *cause}});
    }
    log_->warning(bc7Category, "BC7 layer granted to one Computer at a time for the rest of this launch: " +
                                   tokenOf(*cause) + " over its limit with " +
                                   std::to_string(layerGrant_.order.size()) + " Computers");
    // Only the holder changes, not the offer. With A as holder, `share` keeps the layer for A and
    // strips it for B; no cooldown is started to reverse this.
    DisplayBC7State next = state();
    next.layerHolder = holder;
    publish(std::move(next));
}

// Returns at once when a definitive answer stands and no probe is open. Otherwise it waits for the
// probe, `stop` or the time limit, so the returned offer can still be the placeholder.
asio::awaitable<DisplayBC7State> DisplayBC7OfferCoordinator::settledState() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<DisplayBC7State> {
        if ((!self->answer_ && !self->isProbing_) ||
            (self->answer_ && self->answer_->kind == BC7ProbeAnswer::Kind::transient)) {
            self->run();
        }
        if (!self->isProbing_) {
            co_return self->state();
        }
        const std::uint64_t id = ++self->nextWaiter_;
        // Shared between the map and this coroutine, so the queue outlives its removal from the
        // map by whichever side wakes it.
        auto wake = std::make_shared<AsyncQueue<std::monostate>>();
        self->waiters_[id] = wake;
        const MonotonicInstant deadline = self->clock_->now() + settleLimit;
        Task<void> timeout = self->spawn([weak = self->weak_from_this(), clock = self->clock_, deadline,
                                          id]() -> asio::awaitable<void> {
            bool slept = true;
            try {
                co_await clock->sleep(deadline);
            } catch (const std::exception&) {
                slept = false;
            }
            // Resumed even when cancelled: a waiter is never left behind.
            (void)slept;
            if (auto coordinator = weak.lock()) {
                // Whoever wakes a waiter first removes its entry. After `resumeWaiters` the lookup
                // by id finds nothing, so the cancelled timeout does not push a second time.
                auto found = coordinator->waiters_.find(id);
                if (found != coordinator->waiters_.end()) {
                    auto waiter = std::move(found->second);
                    coordinator->waiters_.erase(found);
                    waiter->push(std::monostate{});
                }
            }
        });
        co_await wake->next();
        timeout.cancel();
        co_return self->state();
    });
}

void DisplayBC7OfferCoordinator::resumeWaiters() {
    auto waiting = std::move(waiters_);
    // A moved-from container has no guaranteed content, so it is emptied explicitly before new
    // waiters are added.
    waiters_.clear();
    for (auto& [id, waiter] : waiting) {
        waiter->push(std::monostate{});
    }
}

asio::awaitable<BC7FailureCause> DisplayBC7OfferCoordinator::failureCause() {
    return onStrand([self = shared_from_this()] {
        if (!self->deviceChangedAt_) {
            return BC7FailureCause::compose;
        }
        const MonotonicInstant now = self->clock_->now();
        // A change exactly `deviceBlame` ago still blames the device; anything older blames
        // composing. A clock reading earlier than the change skips the subtraction and also counts
        // as the device.
        if (now.nanoseconds() >= self->deviceChangedAt_->nanoseconds() && now - *self->deviceChangedAt_ > deviceBlame) {
            return BC7FailureCause::compose;
        }
        return BC7FailureCause::device;
    });
}

} // namespace ov
