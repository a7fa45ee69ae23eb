/*
 * Feeds long random event scripts to the session reducer and checks rules that must hold whatever
 * the order of events. Each step moves the clock, picks an event, notes whether it is a stale
 * timer firing, reduces it and then collects the tags of the new effects, which later steps use
 * for their answers. Part of the events are the very answers the state waits for, since pure
 * chance would seldom get through a set-up; the rest are arbitrary and often stale. A failure
 * stops the script and reports its seed.
 */
#include "ComputerSessionDriver.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ov::testing::computer_session_property_test {
namespace {

using T = ComputerSessionTimer;

/// Random scripts of every event kind, with answers that carry current or stale tags. The driver
/// checks after every reduction that the armed timers equal the net of the arm and cancel effects.
class RandomScript {
public:
    // The seed alone decides the script, so a failing one can be replayed. The sequence holds for
    // one standard library, because the results of uniform_int_distribution are left to the
    // implementation.
    explicit RandomScript(unsigned seed) : random_(seed) {}

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            // Half the steps leave the clock alone, so that several events share one instant. The
            // others add 0 to 1.499 s, which makes about 150 s of session time over 400 steps.
            driver_.after(pick(2) == 0 ? 0.0 : pick(1500) / 1000.0);
            const ComputerSessionEvent event = next();
            // Staleness has to be judged before the reduction, which may cancel the timer or arm
            // it again under a new tag.
            const bool staleFiring = isStaleFiring(event);
            const Names names = driver_.reduce(event);
            if (staleFiring) {
                EXPECT_TRUE(names.empty()) << "a stale firing acted";
            }
            remember();
            // Stops at the first broken rule, so that the report is not buried under the failures
            // that follow from it.
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }

private:
    // Yields 0 to n - 1, so n must be at least 1. Several callers pass the size of an enumeration:
    // a case added there is not drawn until the number is raised, and one removed would let the
    // index run past the end.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance() { return pick(2) == 0; }

    /// Mostly the connection the state is talking about, so that scripts reach streaming and moves.
    ConnectionID someConnection() {
        // Three times in four the connection comes from the state, if it has one. During a move
        // that has already connected, the old and the new connection are equally likely. Otherwise
        // one of four fixed names is drawn, which mostly gives an event for a connection the state
        // does not hold.
        if (pick(4) != 0) {
            if (const auto& attempt = driver_.state.attempt(); attempt && attempt->connection) {
                const auto& migration = attempt->connection->migration;
                if (migration && migration->step.connection() && chance()) {
                    return *migration->step.connection();
                }
                return attempt->connection->id;
            }
        }
        return connectionNamed(1 + pick(4));
    }
    // The first name is 11, clear of the fixed names 1 to 4 used for strangers. The count would
    // wrap after 1000, but a script of 400 steps draws at most one name per step and so does not
    // repeat any.
    ConnectionID freshConnection() { return connectionNamed(10 + static_cast<int>(++connections_ % 1000)); }
    CaptureGeneration someGeneration() {
        if (const auto& attempt = driver_.state.attempt();
            attempt && attempt->connection && attempt->connection->awaitedPicture && pick(3) != 0) {
            // Two times in three this is the generation being waited for. The fallback of 0 to 3
            // gives pictures that are too old, too new or right by luck.
            return attempt->connection->awaitedPicture->generation;
        }
        return CaptureGeneration(static_cast<std::uint64_t>(pick(4)));
    }
    EffectTag someTag(const std::vector<EffectTag>& tags) {
        // With no tag collected yet, or one time in five, the tag is made up. It may still equal a
        // real one by chance, so callers must not take it for stale.
        if (tags.empty() || pick(5) == 0) {
            return EffectTag{EffectID{static_cast<std::uint64_t>(pick(50))}, {}};
        }
        // Two times in three the newest tag is used, as it is the likeliest to be still awaited;
        // otherwise an arbitrary one, which is usually out of date.
        return pick(3) == 0 ? tags[pick(static_cast<int>(tags.size()))] : tags.back();
    }
    LinkKind someLink() { return allCases<LinkKind>()[pick(7)]; }
    DisplayPresence somePresence() {
        switch (pick(5)) {
        case 0: return DisplayPresence::absent();
        case 1: {
            auto denied = DisplayPresence::absent();
            denied.isLocalNetworkDenied = true;
            return denied;
        }
        default: return DisplayPresence::dialable(someLink());
        }
    }

    bool isStaleFiring(const ComputerSessionEvent& event) const {
        if (const auto* fired = std::get_if<CE::TimerFired>(&event)) {
            // A timer that is not armed has no tag to match, so firing it counts as stale too,
            // just like firing it with the tag of an earlier arming.
            return driver_.state.timers().tag(fired->timer) != fired->tag;
        }
        if (const auto* due = std::get_if<CE::LivenessCheckDue>(&event)) {
            return driver_.state.timers().tag(T::livenessCheck) != due->tag;
        }
        return false;
    }

    void remember() {
        std::set<std::uint64_t> seen;
        // Starting from 0 with a strict comparison also requires the first id to be at least 1.
        // Both checks cover the effects of a single reduction, since the set and the previous id
        // begin anew on each call.
        std::uint64_t previous = 0;
        for (const auto& effect : driver_.last) {
            EXPECT_TRUE(seen.insert(effect.tag.id.value).second) << "two effects share a tag";
            EXPECT_GT(effect.tag.id.value, previous) << "tags do not grow along the list";
            previous = effect.tag.id.value;
            // Dials and configurations have lists of their own, while measurements, confirmations
            // and virtual displays share one. A LinkMeasured event can therefore carry the tag of
            // a virtual display, which the reducer has to tell apart.
            std::visit(Overloaded{
                           [&](const CA::Dial&) { dials_.push_back(effect.tag); },
                           [&](const CA::MeasureLink&) { work_.push_back(effect.tag); },
                           [&](const CA::ConfirmLink&) { work_.push_back(effect.tag); },
                           [&](const CA::CreateVirtualDisplay&) { work_.push_back(effect.tag); },
                           [&](const CA::ConfigureStream&) { configurations_.push_back(effect.tag); },
                           [&](const auto&) {},
                       },
                       effect.action);
        }
    }

    /// The answer the state waits for, so that scripts get through set-ups and migrations.
    std::optional<ComputerSessionEvent> progress() {
        const auto& attempt = driver_.state.attempt();
        if (!attempt) {
            return CE::ConnectRequested{ConnectOrigin::user()};
        }
        if (const auto dial = attempt->reach.dialTag()) {
            return CE::DialFinished{*dial, DialResult::connected(freshConnection(), someLink())};
        }
        if (!attempt->connection) {
            return std::nullopt;
        }
        const LiveConnection& live = *attempt->connection;
        // The move is looked at before the fields of the live connection, since that connection is
        // already streaming and the checks further down would not answer the step the move is
        // waiting for.
        if (live.migration) {
            const MigrationStep& step = live.migration->step;
            switch (step.kind) {
            case MigrationStep::Kind::dialing:
                return CE::DialFinished{step.tag, DialResult::connected(freshConnection(), live.migration->target)};
            case MigrationStep::Kind::greeting:
                return CE::DisplayGreeted{step.newConnection, displayFacts(live.migration->target)};
            case MigrationStep::Kind::measuring: return CE::LinkMeasured{step.tag, LinkMeasurementOutcome::completed()};
            // This step waits for leave to move and not for an answer with a tag, so a fresh offer
            // of the same target that allows the move takes it on.
            case MigrationStep::Kind::readyToConfigure: return CE::PathOffered{PathOffer{live.migration->target, true}};
            case MigrationStep::Kind::configuring:
                return CE::StreamConfigured{step.tag, StreamConfigurationOutcome::configured(detailsOver(live.migration->target),
                                                                                            CaptureGeneration(7))};
            }
        }
        // A configuration in flight goes before an awaited picture. Its generation is drawn from 0
        // to 2, so it may repeat or fall behind an earlier one.
        if (live.configuring) {
            return CE::StreamConfigured{*live.configuring, StreamConfigurationOutcome::configured(detailsOver(live.dialedLink),
                                                                                                 CaptureGeneration(static_cast<std::uint64_t>(pick(3))))};
        }
        if (live.awaitedPicture) {
            return CE::FrameAccepted{live.id, live.awaitedPicture->generation};
        }
        switch (live.setup.kind) {
        case SetupStep::Kind::greeting: return CE::DisplayGreeted{live.id, displayFacts(live.dialedLink)};
        case SetupStep::Kind::measuring: return CE::LinkMeasured{live.setup.tag, LinkMeasurementOutcome::completed()};
        case SetupStep::Kind::creatingDisplay: return CE::VirtualDisplayProgressed{live.setup.tag, VirtualDisplayProgress::created()};
        // A settled stream waits for nothing, so a random offer is made here to get moves started.
        case SetupStep::Kind::streaming: return CE::PathOffered{PathOffer{someLink(), chance()}};
        default: return std::nullopt;
        }
    }

    ComputerSessionEvent next() {
        // Two steps in five try the awaited answer. Where there is none, the step falls through to
        // a random event, so no step is lost.
        if (pick(5) < 2) {
            if (auto answer = progress()) {
                return *answer;
            }
        }
        // A kind that takes two cases is drawn twice as often, which favours presence changes,
        // greetings and other events that move a session on. The default stands for the one
        // remaining value, 33.
        switch (pick(34)) {
        case 0: return CE::ConnectRequested{chance() ? ConnectOrigin::user()
                                                     : ConnectOrigin::automatic(allCases<AutomaticConnectionReason>()[pick(6)])};
        // Stops are kept rare, a third of this one case, so that scripts live long enough to
        // stream. The branches of the conditional have unrelated types, so one is converted to the
        // event type by hand to give both a common type.
        case 1: return pick(3) == 0 ? ComputerSessionEvent(CE::StopRequested{allCases<SessionEndCause>()[pick(17)]})
                                    : CE::FrameAccepted{someConnection(), someGeneration()};
        case 2:
        case 3: return CE::PresenceChanged{somePresence()};
        case 4: return CE::CableChanged{chance() ? CableState::none() : CableState::linked({})};
        case 5: return CE::AccessChanged{chance() ? std::nullopt : std::optional(SessionBlock{ScreenRecordingProblem::revoked})};
        case 6: return CE::NetworkModeAllowedChanged{chance()};
        case 7: return CE::PathOffered{chance() ? std::nullopt : std::optional(PathOffer{someLink(), chance()})};
        // The picture is held one time in four, because a held picture parks a first set-up and
        // would keep many scripts from streaming.
        case 8: return CE::PictureHeld{pick(4) == 0};
        case 9: return CE::CalledByDisplay{driver_.now + TimeSpan::seconds(static_cast<std::int64_t>(pick(30)))};
        case 10: return CE::DisplayAskedToSleep{someConnection()};
        case 11:
        case 12: {
            const int kind = pick(4);
            const DialResult result = kind < 2 ? DialResult::connected(freshConnection(), someLink())
                                      : kind == 2 ? DialResult::failed(ConnectionFailure::Kind(pick(13)))
                                                  : DialResult::refusedAtNewAddress();
            return CE::DialFinished{someTag(dials_), result};
        }
        case 13: return CE::DialUnanswered{someTag(dials_), NotAnsweringDetails{someLink(), NeighborReply::silent}};
        case 14:
        // Three greetings in four carry final facts. Another display, a development build and the
        // unusual version pair each come up one time in twelve, so most greetings can lead to a
        // set-up.
        case 15: return CE::DisplayGreeted{someConnection(), displayFacts(someLink(), pick(4) != 0,
                                                                         pick(12) == 0 ? InstallationID::random() : testDisplay(),
                                                                         pick(12) == 0, 3, pick(12) == 0 ? 4 : 1)};
        case 16: return CE::DisplayFactsChanged{someConnection(), usablePanel(1000 + pick(3) * 1000), PeerCapabilities{}};
        case 17: return CE::RefusedByDisplay{someConnection(), chance() ? PeerRefusal::declined() : PeerRefusal::unsupportedStream()};
        case 18: return CE::NoticeReceived{someConnection(), chance() ? PeerNotice::awake() : PeerNotice::of(PeerFarewell(pick(9)))};
        case 19: return CE::DisplayWentAway{someConnection()};
        case 20: return CE::ConnectionEnded{someConnection(), ConnectionFailure::Kind(pick(13))};
        case 21:
        case 22: return CE::LinkMeasured{someTag(work_), chance() ? LinkMeasurementOutcome::completed()
                                                                  : LinkMeasurementOutcome::failed(SpeedTestFailure::interrupted)};
        case 23: return CE::VirtualDisplayProgressed{someTag(work_), pick(5) == 0 ? VirtualDisplayProgress::failed(SessionFailure::virtualDisplayNeverAppeared)
                                                                 : VirtualDisplayProgress::created()};
        case 24:
        case 25: return CE::StreamConfigured{someTag(configurations_),
                                             pick(5) == 0 ? StreamConfigurationOutcome::failed(SessionFailure::encoderUnavailable, chance())
                                                          : StreamConfigurationOutcome::configured(detailsOver(someLink()), someGeneration())};
        case 26: return CE::FrameAccepted{someConnection(), someGeneration()};
        case 27: return CE::StreamFailed{allCases<StreamFailure>()[pick(5)]};
        case 28:
        case 29: {
            const T timer = allCases<T>()[pick(13)];
            // An armed timer is fired with its real tag half the time, regardless of whether the
            // clock has reached its due instant. Otherwise the id is made up and can match by
            // luck, so isStaleFiring decides what is stale and not this branch.
            const auto current = driver_.state.timers().tag(timer);
            if (current && chance()) {
                return CE::TimerFired{timer, *current};
            }
            return CE::TimerFired{timer, EffectTag{EffectID{static_cast<std::uint64_t>(pick(80))}, {}}};
        }
        // Without an armed check the default tag stands in, which isStaleFiring then counts as
        // stale.
        case 30: return CE::LivenessCheckDue{driver_.state.timers().tag(T::livenessCheck).value_or(EffectTag{}), driver_.now};
        case 31: return chance() ? ComputerSessionEvent(CE::PreferredLinkChanged{}) : CE::StreamSettingsChanged{};
        case 32: return pick(3) == 0 ? ComputerSessionEvent(CE::ComputerWillSleep{}) : CE::ComputerRunsDark{};
        default:
            switch (pick(3)) {
            case 0: return CE::ComputerScreensSlept{};
            case 1: return CE::ComputerScreensWoke{};
            default: return CE::ComputerDidWake{};
            }
        }
    }

    std::mt19937 random_;
    SessionDriver driver_;
    // These lists are not trimmed, so an answer may refer to a dial or a piece of work from much
    // earlier in the script.
    std::vector<EffectTag> dials_;
    std::vector<EffectTag> work_;
    std::vector<EffectTag> configurations_;
    unsigned connections_ = 0;
};

TEST(ComputerSessionPropertyTest, ArmedTimersAlwaysMatchTheNetScheduleAndStaleFiringsDoNothing) {
    // 300 scripts of 400 steps make up to 120000 reductions. The loop ends at the first failing
    // seed, and running that seed by itself repeats the same script.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomScript script(seed);
        script.run(400);
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

} // namespace
} // namespace ov::testing::computer_session_property_test
