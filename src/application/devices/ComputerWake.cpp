/*
 * Two flows share one strand and one target list. Statements about a computer pass through
 * `state`, the pacer and `take`, and end as a change of the list followed by a queued save. Calls
 * begin in `wakeComputers`, which enters each due computer in the call map and spawns a round; the
 * round walks fixed offsets and sends packets until the map holds no call of that round or the
 * offsets run out. The map sits behind a lock so `isCalling` can read it off the strand, and a
 * change to its set of computers is published to the board. `reach` and `wakeComputers` do nothing
 * until `start` has stored a caller.
 */
#include "application/devices/ComputerWake.h"

#include "core/concurrency/AfterSleep.h"
#include "core/concurrency/ClockService.h"
#include "core/logging/ComputerLog.h"
#include "core/logging/LogSink.h"
#include "core/wake/WakeRounds.h"
#include "ports/power/WakePorts.h"
#include "wire/control/WakeDatagrams.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

std::shared_ptr<ComputerWake> ComputerWake::make(const asio::any_io_executor& executor, ComputerWakePorts ports,
                                                 std::shared_ptr<ComputerWakeBoard> board,
                                                 std::shared_ptr<ClockService> clock, DeviceAnalytics analytics,
                                                 std::shared_ptr<LogSink> log) {
    // `make_shared` cannot reach the private constructor, hence the plain `new`. The object must
    // be owned by a `shared_ptr` before its operations run, because they call `shared_from_this`,
    // which throws without an owner.
    return std::shared_ptr<ComputerWake>(new ComputerWake(executor, std::move(ports), std::move(board), std::move(clock),
                                                          std::move(analytics), std::move(log)));
}

// `computerLogs_` is built from the member `log_`, as the parameter has been moved from by then.
// This relies on `log_` being declared before `computerLogs_` in the class.
ComputerWake::ComputerWake(const asio::any_io_executor& executor, ComputerWakePorts ports,
                           std::shared_ptr<ComputerWakeBoard> board, std::shared_ptr<ClockService> clock,
                           DeviceAnalytics analytics, std::shared_ptr<LogSink> log)
    : Actor(executor), ports_(std::move(ports)), board_(std::move(board)), clock_(std::move(clock)),
      analytics_(std::move(analytics)), log_(std::move(log)), computerLogs_(log_), saves_(executor), calls_({}) {}

asio::awaitable<void> ComputerWake::start(InstallationID display, std::optional<ConnectionIdentitySeed> seed,
                                          AskToWake askToWake) {
    return onStrand([self = shared_from_this(), display, seed = std::move(seed),
                     askToWake = std::move(askToWake)]() mutable -> asio::awaitable<void> {
        // A missing seed leaves `caller_` empty, so a later call that brings one can still start
        // the service. Once a caller is stored, further calls change nothing.
        if (self->caller_ || !seed) {
            co_return;
        }
        // Loaded before `caller_` is set, so that whoever finds a caller also finds the stored
        // targets: `wakeComputers` checks only the caller and does not load by itself.
        co_await self->loadOnce();
        self->askToWake_ = std::move(askToWake);
        self->caller_ = Caller{display, std::move(*seed)};
    });
}

// True from the moment `wakeComputers` enters the computer until `finish` or `stop` removes it, so
// also while the computer is admitted but has shown no picture yet.
bool ComputerWake::isCalling(InstallationID computer) const {
    return calls_.withLock([&](const Calls& calls) { return calls.contains(computer); });
}

asio::awaitable<void> ComputerWake::reach(std::vector<PeerIPAddress> addresses) {
    return onStrand([self = shared_from_this(), addresses = std::move(addresses)]() -> asio::awaitable<void> {
        if (!self->caller_ || addresses.empty()) {
            co_return;
        }
        std::vector<WakeDatagram> datagrams;
        for (const auto& address : addresses) {
            datagrams.push_back(WakeDatagram{{}, 9, std::nullopt, address});
        }
        const auto failed = co_await self->ports_.sender->send(std::move(datagrams));
        // Failures are dropped on purpose: no call or target depends on these datagrams, and the
        // caller is not told.
        static_cast<void>(failed);
    });
}

asio::awaitable<void> ComputerWake::keep(InstallationID computer, ComputerWakeStatement statement,
                                         std::vector<ComputerLink> seenAt) {
    return onStrand([self = shared_from_this(), computer, statement = std::move(statement),
                     seenAt = std::move(seenAt)]() mutable -> asio::awaitable<void> {
        // `keepTarget` compares the statement with the stored target and saves the whole list, so
        // the stored list has to be in memory first.
        co_await self->loadOnce();
        // Each call made apart from its co_await: GCC 12 mishandles temporaries inside one.
        auto stating = self->state(computer, Statement{std::move(statement), std::move(seenAt)});
        co_await std::move(stating);
    });
}

asio::awaitable<void> ComputerWake::forget(InstallationID computer) {
    return onStrand([self = shared_from_this(), computer]() -> asio::awaitable<void> {
        co_await self->loadOnce();
        // Forgetting what is not kept, nor about to be, takes none of the computer's turns.
        if (!self->targets_.target(computer) && !self->statements_.kept(computer) && !self->taking_.contains(computer)) {
            // The three checks cover the stages of a keep: stored, held by the pacer, or taken and
            // still waiting for the network. Without the last one, a forget arriving during the
            // lookups would return here and the target would be stored after it.
            co_return;
        }
        // A statement without `wake` means forget. Sharing the pacer with `keep` lets it replace a
        // held one: with a keep taken at 0.0 s, another held at 0.3 s and a forget at 0.6 s, only
        // the forget is taken when the second ends.
        auto stating = self->state(computer, Statement{});
        co_await std::move(stating);
    });
}

asio::awaitable<void> ComputerWake::state(InstallationID computer, Statement statement) {
    if (writesAtOnce_) {
        // The program is ending: a second that ends after it would keep nothing.
        auto taking = take(computer, std::move(statement));
        co_await std::move(taking);
        co_return;
    }
    // The pacer answers in one of three ways: take a statement now, come back at `wakeAt`, or
    // neither. In the last case the statement is held and the task already waiting for this
    // computer picks it up.
    auto turn = statements_.offer(computer, std::move(statement), clock_->now());
    if (turn.now) {
        auto taking = take(computer, std::move(*turn.now));
        co_await std::move(taking);
        co_return;
    }
    if (turn.wakeAt) {
        // Only finished tasks may go, since dropping a running one cancels it and its held
        // statement would not be taken.
        std::erase_if(dueStatements_, [](const Task<void>& task) { return task.isFinished(); });
        // The task holds a weak pointer while it sleeps, so a waiting statement does not keep the
        // service alive.
        dueStatements_.push_back(spawn([weak = weak_from_this(), clock = clock_, computer, at = *turn.wakeAt] {
            return afterSleep(weak, clock, at, [computer, clock](ComputerWake& self) -> asio::awaitable<void> {
                // The statement is fetched on waking rather than captured, so the latest one
                // counts. There may be none left, as `stop` and `writeHeld` empty the pacer.
                if (auto statement = self.statements_.due(computer, clock->now())) {
                    auto taking = self.take(computer, std::move(*statement));
                    co_await std::move(taking);
                }
            });
        }));
    }
}

// Gives each taking a fresh number, which is how a newer statement overrules an older one still
// waiting. If keep 7 is looking up addresses when forget 8 arrives, 7 later finds 8, or no entry
// at all, and stores nothing.
asio::awaitable<void> ComputerWake::take(InstallationID computer, Statement statement) {
    const auto number = ++lastTaken_;
    taking_.insert_or_assign(computer, number);
    if (statement.wake) {
        auto keeping = keepTarget(computer, std::move(*statement.wake), std::move(statement.seenAt), number);
        co_await std::move(keeping);
    } else {
        co_await forgetTarget(computer);
    }
    // Only the newest taking clears the entry. If an older one erased it, the newer would find no
    // entry after its lookups and wrongly count itself as overruled.
    if (const auto found = taking_.find(computer); found != taking_.end() && found->second == number) {
        taking_.erase(found);
    }
}

asio::awaitable<void> ComputerWake::keepTarget(InstallationID computer, ComputerWakeStatement statement,
                                               std::vector<ComputerLink> seenAt, std::uint64_t taking) {
    // Links a session saw carry their interface; hosts the computer merely stated have none and
    // are looked up without one.
    std::vector<std::pair<PeerIPAddress, std::optional<NetworkInterfaceID>>> places;
    for (const auto& link : seenAt) {
        places.emplace_back(link.address, link.interface);
    }
    for (const auto& host : statement.hosts) {
        places.emplace_back(host, std::nullopt);
    }
    std::vector<HardwareAddress> observed;
    for (const auto& [address, interface] : places) {
        if (auto found = co_await ports_.neighbours->hardwareAddress(address, interface)) {
            observed.push_back(*found);
        }
    }
    const auto mark = co_await ports_.networks->networkMark();
    // Checked after the last wait of the lookups. From here to `save` nothing suspends, so the
    // comparison with the stored target and the change of the list happen as one step on the
    // strand.
    if (const auto latest = taking_.find(computer); latest == taking_.end() || latest->second != taking) {
        co_return;  // a later statement of the computer was taken while this one looked around
    }
    WakeNetwork network = mark.kept();
    std::vector<HardwareAddress> stated = statement.addresses;
    // Points into `targets_`, so it must not be used once `expire` or `keep` below has changed the
    // list.
    const WakeTarget* existing = targets_.target(computer);
    // Applies only when both the network and the neighbour lookups yielded nothing. A single
    // observed address or a known network is enough for the new findings to stand alone.
    if (network == WakeNetwork() && observed.empty() && existing) {
        // Seen on no network: what was known of the computer is kept rather than erased.
        if (auto previous = existing->network()) {
            network = *previous;
        }
        stated.insert(stated.end(), existing->addresses.begin(), existing->addresses.end());
    }
    const auto now = clock_->wallTime();
    const auto addresses = ComputerWakeStatement::merged(observed, stated);
    std::vector<PeerIPAddress> hostList;
    for (const auto& link : seenAt) {
        hostList.push_back(link.address);
    }
    hostList.insert(hostList.end(), statement.hosts.begin(), statement.hosts.end());
    const auto hosts = ComputerWakeStatement::filteredHosts(hostList);
    auto target = WakeTarget::make(computer, addresses, statement.wakePort, now, network, hosts);
    if (existing) {
        const double age = now.secondsSince(existing->keptAt);
        // The copy borrows the stored time so that the comparison looks at content alone; with its
        // own time, a repeated statement would nearly always seem new.
        auto renewed = target;
        renewed.keptAt = existing->keptAt;
        // A repeat after 20 hours (72,000 s) writes nothing, while one after 25 hours (90,000 s)
        // is stored with the new time. A negative age means the wall clock was set back; the
        // target is then stored again rather than left dated in the future.
        if (renewed == *existing && age >= 0 && age < renewalAge) {
            co_return;  // what is stored already, and young: nothing to write or say
        }
    }
    targets_.expire(now, targetLifetime);
    targets_.keep(std::move(target));
    logOf(computer)->info(LogCategory::power,
                          "Computer " + computer.uuidString() + " is kept with " +
                              counted(CountedNoun::hardwareAddress, addresses.size()) + ", " +
                              std::to_string(observed.size()) + " seen by this computer, " +
                              counted(CountedNoun::ipAddress, hosts.size()) + ", by " +
                              (network.routers().empty() ? counted(CountedNoun::subnet, network.subnets().size())
                                                         : counted(CountedNoun::router, network.routers().size())));
    co_await save();
}

// Returning early when nothing is stored is enough even if a keep is still in its lookups, because
// `take` has already given this forget a higher number and that keep will store nothing.
asio::awaitable<void> ComputerWake::forgetTarget(InstallationID computer) {
    if (!targets_.target(computer)) {
        co_return;
    }
    targets_.remove(computer);
    logOf(computer)->info(LogCategory::power, "Computer " + computer.uuidString() + " is no longer called");
    co_await save();
}

std::shared_ptr<LogSink> ComputerWake::logOf(InstallationID computer) const { return computerLogs_.of(computer); }

asio::awaitable<void> ComputerWake::wakeComputers(std::unordered_set<InstallationID> showing) {
    return onStrand([self = shared_from_this(), showing = std::move(showing)]() -> asio::awaitable<void> {
        if (!self->caller_) {
            co_return;
        }
        // The copy shows whether `expire` removed anything, so the list is written only when it
        // changed.
        const auto before = self->targets_;
        self->targets_.expire(self->clock_->wallTime(), targetLifetime);
        if (!(self->targets_ == before)) {
            co_await self->save();
        }
        std::vector<InstallationID> due;
        // Computers of a running round are left out, so the insert below never moves a call to
        // another round. Nothing suspends between the two locked blocks, and the map is changed
        // only on the strand.
        self->calls_.withLock([&](const Calls& calls) {
            for (const auto& target : self->targets_.targets()) {
                if (!showing.contains(target.peer) && !calls.contains(target.peer) &&
                    std::find(due.begin(), due.end(), target.peer) == due.end()) {
                    due.push_back(target.peer);
                }
            }
        });
        if (due.empty()) {
            co_return;
        }
        const auto round = ++self->lastRound_;
        self->calls_.withLock([&](Calls& calls) {
            for (const auto& computer : due) {
                calls.insert_or_assign(computer, Call{round, false, false});
            }
        });
        self->publishCalls();
        self->log_->info(LogCategory::power, "calling " + std::to_string(due.size()) + " Computers");
        // One start instant serves the whole round: `run` sleeps until start plus offset, so time
        // spent in a step does not push later steps back.
        const auto start = self->clock_->now();
        // The map owns the task, and erasing the entry cancels the round. The task itself holds
        // only a weak pointer, so a sleeping round does not keep the service alive.
        self->rounds_.insert_or_assign(
            round, self->spawn([weak = self->weak_from_this(), clock = self->clock_, round, start] {
                return run(weak, clock, round, start);
            }));
    });
}

void ComputerWake::stop() {
    // Posted, so `stop` returns before any of this has happened.
    Actor::post([self = shared_from_this()] {
        self->rounds_.clear();  // dropping a round's task cancels it
        self->calls_.withLock([](Calls& calls) { calls.clear(); });
        self->publishCalls();
        // A stop comes before sleep and quit, whose second may never end: what the computers
        // stated in it is taken now.
        auto kept = self->statements_.takeAll(self->clock_->now());
        if (kept.empty()) {
            return;
        }
        std::erase_if(self->stopTakings_, [](const Task<void>& task) { return task.isFinished(); });
        // A posted function cannot wait, so the takings run in a task, one computer after another.
        // The task is stored because dropping it would cancel it, and because `writeHeld` waits
        // for it.
        self->stopTakings_.push_back(
            self->spawn([weak = self->weak_from_this(), kept = std::move(kept)]() mutable -> asio::awaitable<void> {
                for (auto& [computer, statement] : kept) {
                    const auto living = weak.lock();
                    if (!living) {
                        co_return;
                    }
                    auto taking = living->take(computer, std::move(statement));
                    co_await std::move(taking);
                }
            }));
    });
}

asio::awaitable<void> ComputerWake::writeHeld() {
    return onStrand([self = shared_from_this()]() -> asio::awaitable<void> {
        // Set before the pacer is emptied: a statement that arrives while the loop below waits
        // then goes straight to `take` instead of being held for a second that may not end.
        self->writesAtOnce_ = true;
        for (auto& [computer, statement] : self->statements_.takeAll(self->clock_->now())) {
            auto taking = self->take(computer, std::move(statement));
            co_await std::move(taking);
        }
        for (const auto& task : self->stopTakings_) {
            try {
                co_await task.result();
            } catch (const std::system_error&) {
                // Cancelled: the service is being torn down, and nothing is left to wait for.
            }
        }
        // Every save queued before this one has been written once it runs.
        co_await self->saves_.run([]() -> asio::awaitable<void> { co_return; });
    });
}

// Admission stops the wake packets for this computer but does not end its call; that takes a
// picture, or two steps in a row at the lock screen. A computer not being called is ignored.
void ComputerWake::connected(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] {
        self->calls_.withLock([&](Calls& calls) {
            if (const auto found = calls.find(computer); found != calls.end()) {
                found->second.isAdmitted = true;
            }
        });
    });
}

void ComputerWake::pictureShown(InstallationID computer) {
    Actor::post([self = shared_from_this(), computer] { self->finish(computer, ComputerWakeOutcome::connected); });
}

asio::awaitable<std::int64_t> ComputerWake::lastRound() {
    return onStrand([self = shared_from_this()] { return self->lastRound_; });
}

// Static, with its arguments held by value, so the coroutine touches the service only through a
// pointer it locks after each sleep.
asio::awaitable<void> ComputerWake::run(std::weak_ptr<ComputerWake> weak, std::shared_ptr<ClockService> clock,
                                        std::int64_t round, MonotonicInstant start) {
    bool warned = false;
    for (const auto offset : WakeRounds::offsets) {
        try {
            co_await clock->sleep(start + offset);
        } catch (const std::system_error&) {
            if (auto self = weak.lock()) {
                self->rounds_.erase(round);
            }
            co_return;
        }
        auto self = weak.lock();
        if (!self) {
            co_return;
        }
        const auto due = co_await self->step(round);
        if (!due) {
            // No list at all means that no call of this round is left, so the round ends early. An
            // empty list means calls remain but none needs packets now, and the round goes on.
            break;
        }
        if (!due->empty()) {
            // `warned` is carried from step to step, so a round logs failed sends at most once.
            warned = co_await self->send(*due, warned);
        }
    }
    if (auto self = weak.lock()) {
        self->endRound(round);
    }
}

// Settles the admitted computers first, then returns the targets that should get packets in this
// step.
asio::awaitable<std::optional<std::vector<WakeTarget>>> ComputerWake::step(std::int64_t round) {
    const auto locked = board_->lockedComputers();
    std::vector<InstallationID> backAtLockScreen;
    std::unordered_set<InstallationID> admitted;
    calls_.withLock([&](Calls& calls) {
        for (auto& [computer, call] : calls) {
            if (call.round != round || !call.isAdmitted) {
                continue;
            }
            const bool isLocked = locked.contains(computer);
            // The first step that sees an admitted computer locked notes it and asks it to wake;
            // if the next step still finds it locked, the call ends as connected. A step that sees
            // it unlocked clears the note, so the count starts over.
            if (call.wasLocked && isLocked) {
                backAtLockScreen.push_back(computer);
            } else {
                call.wasLocked = isLocked;
                admitted.insert(computer);
            }
        }
    });
    // `finish` locks and erases from the map the loop above was walking, so the computers are
    // collected first and ended here.
    for (const auto& computer : backAtLockScreen) {
        finish(computer, ComputerWakeOutcome::connected);
    }
    if (!admitted.empty() && askToWake_) {
        co_await askToWake_(admitted);
    }
    // The map is read afresh because `askToWake_` may have waited, and in that time a computer may
    // have been admitted, shown its picture or been dropped by `stop`.
    std::unordered_set<InstallationID> waiting;
    bool anyPending = false;
    calls_.withLock([&](const Calls& calls) {
        for (const auto& [computer, call] : calls) {
            if (call.round == round) {
                anyPending = true;
                if (!call.isAdmitted) {
                    waiting.insert(computer);
                }
            }
        }
    });
    if (!anyPending) {
        co_return std::nullopt;
    }
    std::vector<WakeTarget> due;
    for (const auto& target : targets_.targets()) {
        if (waiting.contains(target.peer)) {
            due.push_back(target);
        }
    }
    if (due.empty()) {
        co_return due;
    }
    const auto mark = co_await ports_.networks->networkMark();
    // A target whose network is not met now is skipped for this step only: its call stays pending,
    // and the next step reads the mark again. A target with no network gets no packets.
    std::erase_if(due, [&](const WakeTarget& target) {
        const auto network = target.network();
        return !network || !network->isMet(mark);
    });
    co_return due;
}

asio::awaitable<bool> ComputerWake::send(const std::vector<WakeTarget>& due, bool warned) {
    const auto mark = co_await ports_.networks->networkMark();
    const std::vector<WakeSubnet> ownSubnets(mark.subnets().begin(), mark.subnets().end());
    auto datagrams = WakeRounds::datagrams(
        due, [this](const WakeTarget& target) { return signedCall(target); }, ownSubnets);
    const auto failed = co_await ports_.sender->send(std::move(datagrams));
    if (!failed.empty() && !warned) {
        log_->warning(LogCategory::power,
                      "wake datagrams did not leave on " + std::to_string(failed.size()) + " interfaces");
        co_return true;
    }
    co_return warned;
}

std::optional<std::vector<std::uint8_t>> ComputerWake::signedCall(const WakeTarget& target) const {
    if (!caller_) {
        return std::nullopt;
    }
    const double milliseconds = std::floor(clock_->wallTime().unixSeconds() * 1000.0);
    std::uint64_t time = 0;
    // Values that are not positive become 0. The upper bound lies just below 2^64 (about
    // 1.845e19), because converting a double beyond the integer's range is undefined. For example,
    // 1,700,000,000.1239 s becomes 1,700,000,000,123 ms.
    if (milliseconds > 0) {
        time = milliseconds >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(milliseconds);
    }
    const auto bytes = wire::DisplayWakeCall::signedBytes(caller_->display.uuid(), target.peer.uuid(), time);
    const auto signature = ports_.signatures->signature(bytes, caller_->seed);
    // The length must match exactly, as the copy below writes into a signature field of fixed
    // size.
    if (!signature || signature->size() != wire::DisplayWakeCall::signatureLength) {
        return std::nullopt;
    }
    wire::DisplayWakeCall call;
    // These must be the same three values that went into the signed bytes, or the signature would
    // not match the call.
    call.display = caller_->display.uuid();
    call.computer = target.peer.uuid();
    call.time = time;
    std::copy(signature->begin(), signature->end(), call.signature.begin());
    return call.datagram();
}

// Ends what is left of the round as unanswered. After an early end nothing is left, and only the
// round's task is dropped.
void ComputerWake::endRound(std::int64_t round) {
    std::vector<InstallationID> unanswered;
    calls_.withLock([&](const Calls& calls) {
        for (const auto& [computer, call] : calls) {
            if (call.round == round) {
                unanswered.push_back(computer);
            }
        }
    });
    for (const auto& computer : unanswered) {
        finish(computer, ComputerWakeOutcome::noAnswer);
    }
    rounds_.erase(round);
}

void ComputerWake::finish(InstallationID computer, ComputerWakeOutcome outcome) {
    // The erase decides who ends the call: the first caller finds the entry and reports, a later
    // one finds nothing and returns. A picture shown after the call ended at the lock screen thus
    // adds no second outcome.
    const bool found = calls_.withLock([&](Calls& calls) { return calls.erase(computer) > 0; });
    if (!found) {
        return;
    }
    publishCalls();
    if (analytics_) {
        analytics_(AnalyticsEvent::computerWakeFinished(outcome));
    }
    logOf(computer)->info(LogCategory::power,
                          "the call to Computer " + computer.uuidString() + " ended: " + std::string(toToken(outcome)));
}

asio::awaitable<void> ComputerWake::loadOnce() {
    // A change made before the stored list was read would otherwise be saved over it.
    if (isLoaded_) {
        co_return;
    }
    auto stored = co_await ports_.targets->load();
    if (isLoaded_) {
        co_return;  // another operation loaded it while this one waited
    }
    // Set only after the load succeeded, so if loading throws, the next operation tries again.
    // Flag and list change together with no wait between them.
    isLoaded_ = true;
    targets_ = std::move(stored);
}

asio::awaitable<void> ComputerWake::save() {
    // A named job: gcc 12 destroys a temporary with captures twice inside a co_await expression.
    auto job = [store = ports_.targets, targets = targets_]() -> asio::awaitable<void> { co_await store->save(targets); };
    // The job carries a copy of the list as it is now, so later changes do not reach a queued
    // write. As the queue keeps its order, the newest list is written last.
    co_await saves_.run(std::move(job));
}

void ComputerWake::publishCalls() {
    std::unordered_set<InstallationID> called;
    calls_.withLock([&](const Calls& calls) {
        for (const auto& entry : calls) {
            called.insert(entry.first);
        }
    });
    // Called after the lock is released, so the board may call `isCalling` from here without
    // blocking on it.
    board_->showCalled(std::move(called));
}

} // namespace ov
