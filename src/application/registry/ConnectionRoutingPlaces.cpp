#include "application/registry/ConnectionRouting.h"

#include <asio/strand.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

// The places in the table of sessions: how many one address and all of them hold, which session
// gives its place to a newcomer (one whose computer left, then the longest idle, then a stranger
// for one of the person's computers, or one of the busiest branch of the address tree for a
// stranger), and the sleepers kept beyond their bound. The rest of the routing is in
// ConnectionRouting.cpp.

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

bool ConnectionRouting::isPersons(const InstallationID& computer) const {
    return persons_.contains(computer);
}

bool ConnectionRouting::makeRoomFor(const ConnectionID& connection, const InstallationID& computer,
                                    const std::optional<ConnectionSource>& source,
                                    const std::shared_ptr<LogSink>& knownLog) {
    const bool persons = isPersons(computer);
    std::size_t kept = 0;
    std::size_t fromAddress = 0;
    for (const auto& [held, book] : books_) {
        if (book.isLeaving) {
            continue;
        }
        ++kept;
        // A computer whose connections have all ended still holds a place of its address: a host
        // that comes and goes quickly would otherwise fill the table past its bound.
        fromAddress += source && book.source == source && !isPersons(held) ? 1 : 0;
    }
    // The person's computers are bound by the table only.
    if (!persons && source && fromAddress >= maximumSessionsPerAddress) {
        return giveWay(connection, source, fromAddress, source, false, knownLog);
    }
    if (kept >= maximumSessions) {
        return giveWay(connection, std::nullopt, kept, source, persons, knownLog);
    }
    return true;
}

std::optional<std::pair<InstallationID, ConnectionSource>>
ConnectionRouting::crowdingSourceMember(const std::optional<ConnectionSource>& from) {
    if (!from) {
        return std::nullopt;
    }
    // Only strangers share along the tree: the person's computers hold their places apart.
    treeHolders_.clear();
    treeComputers_.clear();
    for (const auto& [computer, book] : books_) {
        if (!book.isLeaving && book.source && !isPersons(computer)) {
            treeHolders_.push_back({*book.source, book.greetedAt.nanoseconds()});
            treeComputers_.push_back(computer);
        }
    }
    const auto displaced = treeShare_.displacedBy(treeHolders_, *from, placesKeptPerAddress);
    if (!displaced) {
        return std::nullopt;
    }
    // The branch the choice was made in: the widest where the two part.
    const auto& source = treeHolders_[*displaced].source;
    std::size_t level = 0;
    while (level + 1 < source.levels() && source.branch(level) == from->branch(level)) {
        ++level;
    }
    return std::pair(treeComputers_[*displaced], source.branch(level));
}

std::optional<InstallationID> ConnectionRouting::oldestStranger() const {
    const SessionBook* oldest = nullptr;
    std::optional<InstallationID> chosen;
    for (const auto& [computer, book] : books_) {
        if (book.isLeaving || isPersons(computer)) {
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

bool ConnectionRouting::giveWay(const ConnectionID& connection, const std::optional<ConnectionSource>& address,
                                std::size_t count, const std::optional<ConnectionSource>& from, bool forPersons,
                                const std::shared_ptr<LogSink>& knownLog) {
    const auto where = address ? " from " + sourceText(address) : std::string();
    // The person's computers give way to their own kind only, and after every stranger.
    const auto counted = [&](const InstallationID& computer, const SessionBook& book) {
        return !book.isLeaving && (!address || book.source == address) && (forPersons || !isPersons(computer));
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
        const auto order = [&](const InstallationID& computer, const SessionBook& book) {
            return std::tuple(isPersons(computer), book.leftAsleep || !book.live.empty(), !book.live.empty(),
                              book.leftAt.value_or(book.greetedAt));
        };
        for (const auto& [computer, book] : books_) {
            if (!counted(computer, book) || !(book.live.empty() ? book.leftAt.has_value() : book.isAsleep())) {
                continue;
            }
            if (!gone || order(computer, book) < order(*chosen, *gone)) {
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
    const auto idleOrder = [&](const InstallationID& computer, const SessionBook& book) {
        return std::pair(isPersons(computer), book.greetedAt);
    };
    for (const auto& [computer, book] : books_) {
        if (book.live.empty() || !counted(computer, book) || book.hasAnnounced() ||
            now - book.greetedAt < announcementGrace) {
            continue;
        }
        if (!idlest || idleOrder(computer, book) < idleOrder(*chosen, *idlest)) {
            idlest = &book;
            chosen = computer;
        }
    }
    if (!chosen && !address && forPersons) {
        // One of the person's computers is never refused while a stranger holds a place.
        if (const auto stranger = oldestStranger()) {
            endSession(*stranger, fmt::format("it gives way to connection {} of a computer you have used here: {} "
                                              "Computers are connected, and it connected first of those you have "
                                              "not",
                                              connection.description(), count));
            return true;
        }
    }
    if (!chosen && !address && !forPersons) {
        // Every place is taken by computers that stream: the busiest branch of the address tree,
        // where the newcomer's own branch holds less, makes room for it.
        if (const auto crowding = crowdingSourceMember(from)) {
            const auto& [computer, branch] = *crowding;
            const auto inBranch = std::ranges::count_if(books_, [&](const auto& entry) {
                return !entry.second.isLeaving && entry.second.source && branch.holds(*entry.second.source) &&
                       !isPersons(entry.first);
            });
            endSession(computer, fmt::format("it gives way to connection {} from {}: {} Computers are connected, {} "
                                             "of them from {}, more than its share, and it connected first of those",
                                             connection.description(), sourceText(from), count, inBranch,
                                             branch.text()));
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
