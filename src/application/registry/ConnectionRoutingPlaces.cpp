#include "application/registry/ConnectionRouting.h"

#include <asio/strand.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

// The places in the table of sessions: how many one source and all of them hold, which session
// gives its place to a newcomer (one whose computer left, then the longest idle, then one of a
// source that crowds the rest out), and the sleepers kept beyond their bound. The rest of the
// routing is in ConnectionRouting.cpp.

namespace ov {

bool ConnectionRouting::SessionBook::isAsleep() const {
    return !heard.empty() && heard.size() == live.size() && std::ranges::all_of(heard, [](const auto& entry) {
               return entry.second->saidItSleeps.load(std::memory_order_relaxed);
           });
}

bool ConnectionRouting::SessionBook::hasAnnounced() const {
    return announcedBefore || std::ranges::any_of(heard, [](const auto& entry) {
               return entry.second->announced.load(std::memory_order_relaxed);
           });
}

bool ConnectionRouting::makeRoomFor(const ConnectionID& connection, const std::optional<ConnectionSource>& source,
                                    const std::shared_ptr<LogSink>& knownLog) {
    std::size_t kept = 0;
    std::size_t fromSource = 0;
    for (const auto& [computer, book] : books_) {
        if (book.isLeaving) {
            continue;
        }
        ++kept;
        // A computer whose connections have all ended still holds a place of its source: a host
        // that comes and goes quickly would otherwise fill the table past its bound.
        fromSource += source && book.source == source ? 1 : 0;
    }
    if (source && fromSource >= maximumSessionsPerAddress) {
        return giveWay(connection, source, fromSource, source, knownLog);
    }
    if (kept >= maximumSessions) {
        return giveWay(connection, std::nullopt, kept, source, knownLog);
    }
    return true;
}

std::optional<InstallationID> ConnectionRouting::crowdingSourceMember(const std::optional<ConnectionSource>& from) const {
    // Counted by source: a host holding one session on each of many addresses of its network
    // holds them all.
    std::map<ConnectionSource, std::size_t> held;
    for (const auto& [computer, book] : books_) {
        if (!book.isLeaving && book.source && book.source != from) {
            ++held[*book.source];
        }
    }
    const auto busiest = std::ranges::max_element(held, {}, &std::pair<const ConnectionSource, std::size_t>::second);
    if (busiest == held.end() || busiest->second <= maximumSessionsBeforeOthers) {
        return std::nullopt;
    }
    const SessionBook* oldest = nullptr;
    std::optional<InstallationID> chosen;
    for (const auto& [computer, book] : books_) {
        if (book.isLeaving || book.source != busiest->first) {
            continue;
        }
        if (!oldest || book.greetedAt < oldest->greetedAt) {
            oldest = &book;
            chosen = computer;
        }
    }
    return chosen;
}

void ConnectionRouting::sayRefused(std::string refusal) {
    // A crowd is refused many times a second; a line a minute says as much.
    const auto now = environment_.clock->now();
    if (refusalSaidAt_ && now - *refusalSaidAt_ < refusalLogInterval) {
        ++refusalsUnsaid_;
        return;
    }
    if (refusalsUnsaid_ > 0) {
        refusal += fmt::format(" ({} more were refused since the last such line)", refusalsUnsaid_);
    }
    environment_.log->warning(routingLog, refusal);
    refusalSaidAt_ = now;
    refusalsUnsaid_ = 0;
}

bool ConnectionRouting::giveWay(const ConnectionID& connection, const std::optional<ConnectionSource>& source,
                                std::size_t count, const std::optional<ConnectionSource>& from,
                                const std::shared_ptr<LogSink>& knownLog) {
    const auto where = source ? " from " + sourceText(source) : std::string();
    const auto counted = [&](const SessionBook& book) {
        return !book.isLeaving && (!source || book.source == source);
    };
    // A session whose computer has left holds its place only while there is room: the one that
    // has been without a connection longest goes first, a computer that said it sleeps (kept to be
    // woken, and bounded apart) after every other, and one that said it sleeps on connections that
    // have not ended yet (a sleeping computer's connections go quiet rather than end) after those;
    // a computer that is connected and awake is never moved for it. (One whose first connection is
    // still being routed has none yet, and no time it left.)
    {
        const SessionBook* gone = nullptr;
        std::optional<InstallationID> chosen;
        const auto order = [](const SessionBook& book) {
            return std::tuple(book.leftAsleep || !book.live.empty(), !book.live.empty(), book.leftAt.value_or(book.greetedAt));
        };
        const auto before = [&](const SessionBook& one, const SessionBook& other) { return order(one) < order(other); };
        for (const auto& [computer, book] : books_) {
            if (!counted(book) || !(book.live.empty() ? book.leftAt.has_value() : book.isAsleep())) {
                continue;
            }
            if (!gone || before(book, *gone)) {
                gone = &book;
                chosen = computer;
            }
        }
        if (chosen) {
            if (books_.at(*chosen).live.empty()) {
                endSession(*chosen, fmt::format("it gives way to connection {}: {} Computers are kept{}, and it has "
                                                "been without a connection the longest",
                                                connection.description(), count, where));
            } else {
                endSession(*chosen, fmt::format("it gives way to connection {}: {} Computers are kept{}, and it said "
                                                "it sleeps",
                                                connection.description(), count, where));
            }
            return true;
        }
    }
    const SessionBook* idlest = nullptr;
    std::optional<InstallationID> chosen;
    const auto now = environment_.clock->now();
    for (const auto& [computer, book] : books_) {
        if (book.live.empty() || !counted(book) || book.hasAnnounced() || now - book.greetedAt < announcementGrace) {
            continue;
        }
        if (!idlest || book.greetedAt < idlest->greetedAt) {
            idlest = &book;
            chosen = computer;
        }
    }
    if (!chosen && !source) {
        // Every place is taken by computers that stream: one source that holds far more than a
        // host runs makes room for a computer from elsewhere.
        if (const auto crowding = crowdingSourceMember(from)) {
            const auto crowd = sourceText(books_.at(*crowding).source);
            endSession(*crowding, fmt::format("it gives way to connection {} from {}: {} Computers are connected, "
                                              "more than {} of them from {}, and it connected first of those",
                                              connection.description(), sourceText(from), count,
                                              maximumSessionsBeforeOthers, crowd));
            return true;
        }
    }
    if (!chosen) {
        auto refusal = fmt::format("connection {} refused: {} Computers are connected{}, each of them has announced a "
                                   "stream or greeted less than {} s ago",
                                   connection.description(), count, where, announcementGrace.seconds());
        // A known computer's refusal is its own line; the crowd's share one a minute.
        if (knownLog) {
            knownLog->warning(routingLog, refusal);
        } else {
            sayRefused(std::move(refusal));
        }
        return false;
    }
    endSession(*chosen, fmt::format("it gives way to connection {}: {} Computers are connected{}, and it is the "
                                    "longest idle of those that never announced a stream",
                                    connection.description(), count, where));
    return true;
}

void ConnectionRouting::endSurplusAsleep() {
    std::set<InstallationID> shownAsleep;
    for (const auto& entry : environment_.board.computers()) {
        if (entry.phase && entry.phase->kind == StagePhase::Kind::computerAsleep) {
            shownAsleep.insert(entry.computer);
        }
    }
    // Asleep without a connection: it said it sleeps before it left, or the stage shows it asleep.
    std::vector<std::pair<MonotonicInstant, InstallationID>> asleep;
    for (const auto& [computer, book] : books_) {
        if (!book.live.empty() || book.isLeaving || !book.leftAt ||
            (!book.leftAsleep && !shownAsleep.contains(computer))) {
            continue;
        }
        asleep.emplace_back(*book.leftAt, computer);
    }
    if (asleep.size() <= maximumAsleepSessions) {
        return;
    }
    std::ranges::sort(asleep);
    const auto surplus = asleep.size() - maximumAsleepSessions;
    for (std::size_t index = 0; index < surplus; ++index) {
        endSession(asleep[index].second, fmt::format("it sleeps without a connection, and {} sleeping Computers "
                                                     "are kept at most, the oldest ending first",
                                                     maximumAsleepSessions));
    }
}

void ConnectionRouting::sweepAsleepSoon() {
    if (asleepSweep_ && !asleepSweep_.isFinished()) {
        return;
    }
    const auto until = environment_.clock->now() + TimeSpan::seconds(1);
    asleepSweep_ = spawnTask(asio::make_strand(pool_), [hop = host_.hop(), routing = this, clock = environment_.clock,
                                                        until]() -> asio::awaitable<void> {
        co_await clock->sleep(until);
        auto sweeping = hop.call([routing] { routing->endSurplusAsleep(); });
        co_await std::move(sweeping);
    });
}

} // namespace ov
