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
// gives its place to a newcomer (one whose computer left, then the longest idle, then one of a
// lower step, or one of the busiest branch of the address tree of the newcomer's own step), and
// the sleepers kept beyond their bound. The rest of the routing is in ConnectionRouting.cpp.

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

bool ConnectionRouting::makeRoomFor(const ConnectionID& connection, ComputerStanding step,
                                    const std::optional<ConnectionSource>& source,
                                    const std::shared_ptr<LogSink>& knownLog) {
    std::size_t kept = 0;
    std::size_t fromAddress = 0;
    for (const auto& [held, book] : books_) {
        if (book.isLeaving) {
            continue;
        }
        ++kept;
        // A computer whose connections have all ended still holds a place of its address: a host
        // that comes and goes quickly would otherwise fill the table past its bound. Each step
        // counts its own: a crowd of strangers at an address leaves the computers above them theirs.
        fromAddress += source && book.source == source && standingOf(held) == step ? 1 : 0;
    }
    // What the person approved is bound by the table only.
    if (step < ComputerStanding::approved && source && fromAddress >= maximumSessionsPerAddress) {
        return giveWay(connection, source, fromAddress, source, step, knownLog);
    }
    if (kept >= maximumSessions) {
        return giveWay(connection, std::nullopt, kept, source, step, knownLog);
    }
    return true;
}

std::optional<std::pair<InstallationID, ConnectionSource>>
ConnectionRouting::crowdingSourceMember(const std::optional<ConnectionSource>& from, ComputerStanding step) {
    if (!from) {
        return std::nullopt;
    }
    // Computers share along the tree with those of their own step only.
    treeHolders_.clear();
    treeComputers_.clear();
    for (const auto& [computer, book] : books_) {
        if (!book.isLeaving && book.source && standingOf(computer) == step) {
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

std::optional<std::pair<InstallationID, ComputerStanding>>
ConnectionRouting::lowerStepMember(const std::optional<ConnectionSource>& from, ComputerStanding step) {
    std::optional<ComputerStanding> lowest;
    for (const auto& [computer, book] : books_) {
        const auto held = standingOf(computer);
        if (!book.isLeaving && held < step && (!lowest || held < *lowest)) {
            lowest = held;
        }
    }
    if (!lowest) {
        return std::nullopt;
    }
    // Of the lowest step, the busiest branch of the tree gives way, as it would to a newcomer of
    // that step from `from`; where the newcomer's branch holds as much, the longest connected.
    if (const auto crowding = crowdingSourceMember(from, *lowest)) {
        return std::pair(crowding->first, *lowest);
    }
    const SessionBook* oldest = nullptr;
    std::optional<InstallationID> chosen;
    for (const auto& [computer, book] : books_) {
        if (book.isLeaving || standingOf(computer) != *lowest) {
            continue;
        }
        if (!oldest || book.greetedAt < oldest->greetedAt) {
            oldest = &book;
            chosen = computer;
        }
    }
    return std::pair(*chosen, *lowest);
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
                                std::size_t count, const std::optional<ConnectionSource>& from,
                                ComputerStanding step, const std::shared_ptr<LogSink>& knownLog) {
    const auto where = address ? " from " + sourceText(address) : std::string();
    // A computer gives way to its own step and those above only, after every lower one; within an
    // address's share, to its own step.
    const auto counted = [&](const InstallationID& computer, const SessionBook& book) {
        const auto held = standingOf(computer);
        return !book.isLeaving && (!address || (book.source == address && held == step)) && held <= step;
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
            return std::tuple(standingOf(computer), book.leftAsleep || !book.live.empty(), !book.live.empty(),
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
        return std::pair(standingOf(computer), book.greetedAt);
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
    if (!chosen && !address) {
        // A computer of a higher step is never refused while one of a lower step holds a place.
        if (const auto lower = lowerStepMember(from, step)) {
            endSession(lower->first,
                       fmt::format("it gives way to connection {} of a computer you have used here ({}): {} "
                                   "Computers are connected, and of those that stand below it ({}) it connected "
                                   "first in the busiest branch",
                                   connection.description(), standingText(step), count, standingText(lower->second)));
            return true;
        }
    }
    if (!chosen && !address && step < ComputerStanding::approved) {
        // Every place is taken by computers of its own step that stream: the busiest branch of the
        // address tree, where the newcomer's own branch holds less, makes room for it.
        if (const auto crowding = crowdingSourceMember(from, step)) {
            const auto& [computer, branch] = *crowding;
            const auto inBranch = std::ranges::count_if(books_, [&](const auto& entry) {
                return !entry.second.isLeaving && entry.second.source && branch.holds(*entry.second.source) &&
                       standingOf(entry.first) == step;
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
