#include "TestComputerChurn.h"

#include "ControlTalk.h"

#include "transport/computer/ComputerHandshakes.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/control/Greetings.h"
#include "wire/framing/ConnectionPreamble.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov::testcomputer {

namespace {

using Clock = std::chrono::steady_clock;

/// A connection refused or ended by the display waits no longer than this for its answer.
constexpr std::chrono::milliseconds answerWait{2'000};

/// Whether the churn has more to do after `done` connections.
struct ChurnEnd {
    const ChurnPlan& plan;
    Clock::time_point started = Clock::now();

    bool reached(int done) const {
        return plan.seconds ? Clock::now() - started >= std::chrono::seconds(*plan.seconds) : done >= plan.count;
    }
    long long elapsedMilliseconds() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    }
};

/// One connection of the churn's table: its kind, and which token or key it proves.
struct Attempt {
    enum class Proof { sessionToken, otherToken, nothing, sessionKey, otherKey };
    std::optional<wire::ChannelKind> kind;
    Proof proof;
};

std::vector<Attempt> attempts() {
    using Proof = Attempt::Proof;
    std::vector<Attempt> table;
    for (const auto& kind : {wire::ChannelKind::video(0), wire::ChannelKind::sound(), wire::ChannelKind::microphone(),
                             wire::ChannelKind::camera(), wire::ChannelKind::clipboard()}) {
        table.push_back({kind, Proof::sessionToken});
        table.push_back({kind, Proof::otherToken});
    }
    table.push_back({std::nullopt, Proof::nothing});
    table.push_back({std::nullopt, Proof::sessionKey});
    table.push_back({std::nullopt, Proof::otherKey});
    return table;
}

/// Opens one connection of the table and drops it; whether the display answered it.
bool attempt(const Attempt& attempt, const ChurnTarget& target, const ChurnSession& session) {
    using Proof = Attempt::Proof;
    computer::TestComputerConnection connection(target.host, target.port, answerWait, target.from.next());
    switch (attempt.proof) {
    case Proof::nothing:
        return true;
    case Proof::sessionKey:
        (void)connection.openFiles(session.token, session.filesSeed);
        return true;
    case Proof::otherKey:
        (void)connection.openFiles(session.token, SigningIdentitySeedFactory().makeSeed());
        return true;
    case Proof::sessionToken:
    case Proof::otherToken:
        break;
    }
    const auto token = attempt.proof == Proof::sessionToken ? session.token : wire::SessionToken::random();
    // A clipboard channel is never sealed.
    if (session.secret && attempt.kind->which != wire::ChannelKind::Case::clipboard) {
        connection.join(token, *attempt.kind, *session.secret);
    } else {
        (void)connection.openPlain(token, *attempt.kind, target.versions);
    }
    return true;
}

} // namespace

int churnConnections(const ChurnPlan& plan, const ChurnTarget& target, const ChurnSession& session, ControlTalk& talk) {
    const auto table = attempts();
    const ChurnEnd end{plan};
    int opened = 0;
    int answered = 0;
    fmt::print("churning connections\n");
    while (!end.reached(opened)) {
        const auto& next = table[static_cast<std::size_t>(opened) % table.size()];
        ++opened;
        try {
            answered += attempt(next, target, session) ? 1 : 0;
        } catch (const computer::TestComputerConnection::Failure&) {
        } catch (const SealingFailure&) {
        }
        try {
            talk.serviceNow();
        } catch (const computer::TestComputerConnection::Failure& failure) {
            fmt::print("churned {} connections in {} ms, {} answered; the display ended the session: {}\n", opened,
                       end.elapsedMilliseconds(), answered, failure.what());
            return 0;
        }
    }
    fmt::print("churned {} connections in {} ms, {} answered, {} closed by the display; the session stayed\n", opened,
               end.elapsedMilliseconds(), answered, opened - answered);
    return 0;
}

int churnIdentities(const ChurnPlan& plan, const ChurnTarget& target) {
    const ChurnEnd end{plan};
    const SigningIdentitySeedFactory identities;
    int connected = 0;
    int greeted = 0;
    fmt::print("churning identities\n");
    while (!end.reached(connected)) {
        ++connected;
        try {
            computer::TestComputerConnection connection(target.host, target.port, answerWait, target.from.next());
            const auto token = wire::SessionToken::random();
            if (target.sealed) {
                if (!connection.openSealed(token, true).session) {
                    continue;
                }
            } else if (connection.openPlain(token, wire::ChannelKind::control(), target.versions).security) {
                continue;
            }
            // The display greets every connection it takes in provisionally before it reads the
            // computer's greeting.
            while (connection.receiveControl().message.as<wire::DisplayGreeting>() == nullptr) {
            }
            wire::ComputerGreeting greeting;
            greeting.identity.installation = Uuid::random();
            greeting.identity.name = "Churning Computer";
            greeting.identity.appVersion = "1.0";
            greeting.identity.build = 1;
            greeting.identity.protocolVersions = target.versions;
            greeting.linkClass = wire::WireLinkClass::ethernet;
            const auto key = identities.identityKey(identities.makeSeed());
            greeting.identityKey = wire::SecurityPublicKey::fromBytes(key->bytes);
            connection.sendControl(wire::ControlMessage(greeting));
            ++greeted;
        } catch (const computer::TestComputerConnection::Failure&) {
        } catch (const SealingFailure&) {
        }
    }
    fmt::print("churned {} connections in {} ms, {} greeted as a new installation\n", connected,
               end.elapsedMilliseconds(), greeted);
    return 0;
}

int stallGreetings(const ChurnPlan& plan, const ChurnTarget& target) {
    const computer::SessionOffer offer(wire::SessionToken::random(), true);
    const auto fixedPart = std::span(offer.preamble()).first(wire::ConnectionPreamble::encodedLength);
    const auto seconds = std::chrono::seconds(plan.seconds.value_or(10));
    /// One connection's life: from its greeting's start to its end as seen here, or, when the
    /// display had not ended it by the end of the stall, to the moment this side stopped waiting
    /// and closed it itself.
    struct Held {
        std::string from;
        Clock::time_point opened;
        std::optional<Clock::time_point> closed;
        Clock::time_point left = Clock::time_point::max();
    };
    std::mutex mutex;
    std::vector<Held> held;
    int refusedConnects = 0;
    const auto started = Clock::now();
    fmt::print("stalling {} greetings\n", plan.stalledGreetings);
    std::fflush(stdout);
    {
        std::vector<std::jthread> slots;
        for (int slot = 0; slot < plan.stalledGreetings; ++slot) {
            slots.emplace_back([&] {
                while (Clock::now() - started < seconds) {
                    const auto from = target.from.next();
                    try {
                        computer::TestComputerConnection connection(target.host, target.port,
                                                                    std::chrono::milliseconds(200), from);
                        connection.sendRaw(fixedPart);
                        std::size_t index = 0;
                        {
                            const std::lock_guard lock(mutex);
                            index = held.size();
                            held.push_back({from.value_or("this host"), Clock::now(), std::nullopt});
                        }
                        bool ended = false;
                        while (!ended && Clock::now() - started < seconds) {
                            ended = connection.waitForEnd();
                        }
                        const std::lock_guard lock(mutex);
                        if (ended) {
                            held[index].closed = Clock::now();
                        } else {
                            held[index].left = Clock::now();
                        }
                    } catch (const computer::TestComputerConnection::Failure&) {
                        const std::lock_guard lock(mutex);
                        ++refusedConnects;
                    }
                }
            });
        }
    }
    // The most held 3 s or longer at once, by address: a connection counts from 3 s after its
    // start until its end, or until this side left it at the end of the stall (one opened just
    // before then was held no longer than that, whatever the display would have done with it).
    const auto atLeast = std::chrono::seconds(3);
    std::map<std::string, std::vector<std::pair<Clock::time_point, int>>> changes;
    int closed = 0;
    int closedAtOnce = 0;
    for (const auto& connection : held) {
        const auto end = connection.closed.value_or(connection.left);
        if (connection.closed) {
            ++closed;
            closedAtOnce += *connection.closed - connection.opened < std::chrono::seconds(1) ? 1 : 0;
        }
        if (end - connection.opened >= atLeast) {
            changes[connection.from].emplace_back(connection.opened + atLeast, 1);
            changes[connection.from].emplace_back(end, -1);
        }
    }
    std::string most;
    int mostOfAll = 0;
    std::string busiestFrom;
    Clock::time_point busiestAt{};
    for (auto& [from, steps] : changes) {
        std::ranges::sort(steps);
        int now = 0;
        int peak = 0;
        for (const auto& [at, change] : steps) {
            now += change;
            if (now > peak) {
                peak = now;
                if (peak > mostOfAll) {
                    busiestFrom = from;
                    busiestAt = at;
                }
            }
        }
        mostOfAll = std::max(mostOfAll, peak);
        most += fmt::format("{}{} from {}", most.empty() ? "" : ", ", peak, from);
    }
    // The connections counted at the busiest moment, with when each was opened and seen to end, so
    // a count above the address's share says whether they were held at once or one waited long.
    std::string busiest;
    const auto sinceStart = [&](Clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - started).count();
    };
    for (const auto& connection : held) {
        const auto end = connection.closed.value_or(connection.left);
        if (connection.from == busiestFrom && end - connection.opened >= atLeast && connection.opened + atLeast <= busiestAt &&
            busiestAt < end) {
            busiest += fmt::format(" {}-{}", sinceStart(connection.opened),
                                   connection.closed ? std::to_string(sinceStart(*connection.closed))
                                                     : fmt::format("{} (left open)", sinceStart(connection.left)));
        }
    }
    fmt::print("stalled {} greetings for {} ms: opened {} connections ({} could not connect or send), the display "
               "closed {} ({} within 1 s); held 3 s or longer at once: at most {} from one address ({})\n",
               plan.stalledGreetings,
               std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count(), held.size(),
               refusedConnects, closed, closedAtOnce, mostOfAll, most.empty() ? std::string("none") : most);
    if (!busiest.empty()) {
        fmt::print("at the busiest moment ({} ms) these were held, opened-ended in ms:{}\n", sinceStart(busiestAt), busiest);
    }
    return 0;
}

} // namespace ov::testcomputer
