/*
 * Feeds random event scripts to the display session reducer and checks rules that must hold after
 * each step, whatever the order of events. RandomSession invents the events and the clock. The
 * test rebuilds the set of armed timers purely from the returned effects and compares it with the
 * reducer's own record. That set and the last effect ID go back into the generator, so it can fire
 * timers with tags that are current, stale or made up.
 */
#include "DisplaySessionTranscript.h"

#include <map>
#include <random>

namespace ov::display_session_property_test {
namespace {

using namespace ov::testing;
using T = DisplaySessionTimer;
namespace A = SessionActions;

/// Random event scripts over three connections: every run must keep the reducer's promises.
class RandomSession {
public:
    explicit RandomSession(std::uint32_t seed) : random_(seed) {}

    DisplaySessionEvent next(const std::map<T, EffectTag>& armed, std::uint64_t lastID) {
        // Gives connection 1 or 2, so that one can be live while the other competes with it or
        // becomes a spare.
        const auto n = static_cast<std::uint8_t>(pick(2) + 1);
        const ConnectionID k = connection(n);
        // Weights: greetings, announcements, pictures and firings are common; what ends a session rare.
        static const std::vector<double> weights{3, 2, 3, 0.3, 1, 0.4, 1, 0.8, 0.5, 0.5, 0.5, 0.05, 5};
        // The thirteen weights match cases 0 to 11 plus default, so a new case needs a weight at
        // the same position. They add up to 18.05: a firing comes up in about 28% of steps, a quit
        // or display sleep in about 0.3%.
        switch (std::discrete_distribution<int>(weights.begin(), weights.end())(random_)) {
        case 0: {
            const bool compatible = pick(8) != 0;
            // One greeting in eight comes from a different computer, and one in eight offers the
            // range 9 to 8, which shares nothing with the display's 3 to 1.
            return ev::greeted(k, randomLink(), randomLink(), computerPeer(pick(8) == 0 ? 2 : 1, compatible ? range(3, 1) : range(9, 8)));
        }
        case 1:
            announced_[n] = pick(3);
            return ev::announced(k, announced_[n]);
        // Four times in five the shown generation is the one last announced; otherwise it is a
        // random one that may be outdated or was not announced.
        case 2: return ev::shown(k, pick(5) == 0 ? pick(3) : announced_[n]);
        case 3: return ev::refused(k, pick(2) ? PeerRefusal::declined() : PeerRefusal::incompatible(range(pick(4), 0)));
        case 4: return ev::notice(k, pick(2) ? PeerNotice::awake() : PeerNotice::of(static_cast<PeerFarewell>(pick(9))));
        case 5: return ev::slept(k);
        case 6: return ev::lock(k, pick(2) != 0);
        case 7: return ev::ended(k, randomFailure());
        case 8: return SessionEvents::PictureFailed{k};
        case 9: return SessionEvents::PowerRequested{k, DisplaySleepCause::computerAsleep};
        case 10: return SessionEvents::CableChanged{pick(2) ? CableState::none() : CableState::unknown()};
        case 11: return pick(2) ? DisplaySessionEvent(SessionEvents::QuitRequested{}) : SessionEvents::DisplayWillSleep{};
        default: {
            // A firing: usually the current arming's tag, sometimes a stale or made-up one.
            const T timer = static_cast<T>(pick(4));
            // The check for 0 is needed because pick(0) has no valid range. Otherwise the ID lies
            // between 1 and lastID, so it was really issued at some time, perhaps for another
            // effect.
            EffectTag tag{EffectID{lastID == 0 ? 0 : 1 + pick(static_cast<std::uint32_t>(lastID))}, SessionStateGeneration(0)};
            if (const auto found = armed.find(timer); found != armed.end() && pick(4) != 0) {
                tag = found->second;
            }
            if (timer == T::livenessCheck && pick(2)) {
                // The last-heard instant lies up to 7,999 ms back, which puts it on both sides of
                // the five-second silence limit. now_ has not been advanced for this step yet, so
                // the silence the reducer sees can be up to 1,499 ms longer.
                return SessionEvents::LivenessCheckDue{tag, now_ - TimeSpan::milliseconds(std::int64_t{pick(8000)})};
            }
            return SessionEvents::TimerFired{timer, tag};
        }
        }
    }

    MonotonicInstant advance() {
        // The step may be 0 ms, so successive events can share an instant, but time does not run
        // backwards.
        now_ += TimeSpan::milliseconds(std::int64_t{pick(1500)});
        return now_;
    }

private:
    // Returns 0 to n - 1. n must be at least 1, since n - 1 would wrap around for 0. The standard
    // fixes the output of mt19937 but not that of the distributions, so a seed can give another
    // script with another standard library.
    std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    LinkKind randomLink() { return static_cast<LinkKind>(pick(7)); }
    ConnectionFailure randomFailure() {
        if (pick(3) == 0) {
            return ConnectionFailure::closedByPeer(static_cast<PeerFarewell>(pick(9)));
        }
        return static_cast<ConnectionFailure::Kind>(pick(13));
    }

    std::mt19937 random_;
    MonotonicInstant now_ = secondsAt(1000);
    // Indexed by connection number. The zeros mean that a picture shown before any announcement
    // names generation 0.
    std::array<std::uint64_t, 4> announced_{};
};

DisplaySessionState pickDevice(std::uint32_t seed) {
    // Mixes the setups by seed: every third is an iPad and every fifth passes false as the last
    // argument, so seed 15 has both.
    const DeviceKind device = seed % 3 == 0 ? DeviceKind::iPad : DeviceKind::computer;
    return DisplaySessionState(BuildVersions{AppVersion{}, range(3, 1)}, device, CableState::unknown(), seed % 5 != 0);
}

TEST(DisplaySessionPropertyTest, RandomScriptsKeepTagsTimersAndTheEnd) {
    int runsThatStreamed = 0;
    int runsThatLingered = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        bool streamed = false;
        bool lingered = false;
        RandomSession script(seed);
        auto state = pickDevice(seed);
        std::map<T, EffectTag> armed; // the timers armed and neither cancelled nor fired, as the effects tell
        std::uint64_t lastID = 0;
        bool ended = false;
        // HasFailure() stays true once an EXPECT has failed, so this run stops and later seeds
        // take no steps, which keeps the first failure readable.
        for (int step = 0; step < 200 && !HasFailure(); ++step) {
            const auto event = script.next(armed, lastID);
            const auto now = script.advance();
            const auto before = state;
            // A firing counts when it brings back the tag of the timer's current arming.
            std::optional<T> firedTimer;
            // This must be settled before reduce(), which may arm the same timer again under a new
            // tag. A firing with an outdated tag leaves the model as it is, just as the reducer
            // must ignore it.
            if (const auto* f = std::get_if<SessionEvents::TimerFired>(&event)) {
                if (armed.contains(f->timer) && armed.at(f->timer) == f->tag) {
                    firedTimer = f->timer;
                }
            } else if (const auto* d = std::get_if<SessionEvents::LivenessCheckDue>(&event)) {
                if (armed.contains(T::livenessCheck) && armed.at(T::livenessCheck) == d->tag) {
                    firedTimer = T::livenessCheck;
                }
            }
            const auto effects = state.reduce(event, now);
            if (ended) {
                ASSERT_TRUE(effects.empty()) << "seed " << seed << " step " << step << "\n" << describeAll(effects);
                ASSERT_EQ(state, before) << "seed " << seed << ": an ended session changed";
                continue;
            }
            if (firedTimer) {
                // Erased before the effects are read: re-arming then adds a fresh entry, and
                // cancelling a timer that has just fired is caught as an error.
                armed.erase(*firedTimer);
            }
            for (const auto& effect : effects) {
                // IDs rise by one without a gap over the whole run. The effects of the ending step
                // still carry generation 0, although the state itself has moved on to 1 by then.
                ASSERT_EQ(effect.tag.id.value, lastID + 1) << "seed " << seed << " step " << step;
                ASSERT_EQ(effect.tag.generation, SessionStateGeneration(0));
                lastID = effect.tag.id.value;
                if (const auto* arm = std::get_if<A::ArmTimer>(&effect.action)) {
                    armed[arm->timer] = effect.tag;
                } else if (const auto* cancel = std::get_if<A::CancelTimer>(&effect.action)) {
                    ASSERT_TRUE(armed.erase(cancel->timer)) << "seed " << seed << ": cancelled a timer that was not armed";
                }
            }
            for (const T timer : allCases<T>()) {
                const auto found = armed.find(timer);
                // Compares in both directions: a timer the reducer holds without having announced
                // it fails, and so does one it has silently dropped.
                ASSERT_EQ(state.timers.tag(timer), found == armed.end() ? std::nullopt : std::optional(found->second))
                    << "seed " << seed << " step " << step << " timer " << toToken(timer) << "\n" << describeAll(effects);
            }
            if (state.isEnded()) {
                ended = true;
                EXPECT_TRUE(armed.empty()) << "seed " << seed << ": the end leaves no timer armed";
                EXPECT_FALSE(state.live);
                EXPECT_FALSE(state.spare);
                // The new generation sets the ended state apart from all tags handed out before,
                // so a late firing cannot match.
                EXPECT_EQ(state.tags.generation, SessionStateGeneration(1));
            }
            streamed = streamed || state.stage.kind == DisplayStage::Kind::streaming;
            lingered = lingered || state.stage.kind == DisplayStage::Kind::lingering;
            if (state.spare) {
                ASSERT_EQ(state.stage.kind, DisplayStage::Kind::streaming) << "seed " << seed << ": a spare outside streaming";
            }
        }
        // Counts runs rather than steps, so one long streaming run cannot satisfy the thresholds
        // below on its own.
        runsThatStreamed += streamed ? 1 : 0;
        runsThatLingered += lingered ? 1 : 0;
    }
    // The scripts must reach the interesting stages often enough to mean something.
    EXPECT_GT(runsThatStreamed, 30);
    EXPECT_GT(runsThatLingered, 20);
}

} // namespace
} // namespace ov::display_session_property_test
