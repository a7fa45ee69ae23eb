/*
 * Lets tests run the computer session without real time, links or displays. Each event goes
 * through reduce, which hands it to the state with the current instant and files the resulting
 * effects under readable names. A test answers an effect by looking up its tag by name, so the
 * names serve both as the expected transcript and as the key for replies. The larger script steps
 * chain such answers to reach a greeted or streaming session, and each one depends on the effect
 * that the step before it caused.
 */
#pragma once

// A scripted driver for the computer session reducer: it keeps the timers the effects schedule,
// fires them with the tag they were armed with, names every effect readably and checks after every
// reduction that the state's armed timers are exactly what the effects scheduled.

#include "computer/core/session/ComputerSessionPhase.h"
#include "computer/core/session/ComputerSessionState.h"
#include "core/common/Overloaded.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ov::testing {

namespace CE = ComputerEvents;
namespace CA = ComputerActions;

inline MonotonicInstant secondsAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

inline std::string secondsText(MonotonicInstant instant) {
    char text[32];
    // Six significant digits at most, without trailing zeros: 100 seconds reads "100" and 102.5
    // reads "102.5".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(instant.nanoseconds()) / 1e9);
    return text;
}

// A fixed identifier, so the driver's state and the default greeting speak of the same display.
inline InstallationID testDisplay() { return *InstallationID::fromString("6A1E0F00-0000-4000-8000-000000000001"); }
inline ConnectionID connectionNamed(int n) {
    char text[64];
    // The number is padded to the twelve digits of the last group, so 1 ends in 000000000001 and
    // the text stays a well-formed identifier. The parsed result is dereferenced unchecked.
    std::snprintf(text, sizeof text, "C0000000-0000-4000-8000-%012d", n);
    return *ConnectionID::fromString(text);
}

// The two connections most transcripts dial, shown as "A" and "B" in them.
inline const ConnectionID A = connectionNamed(1);
inline const ConnectionID B = connectionNamed(2);

inline BuildVersions testBuild(std::int64_t current = 3, std::int64_t oldest = 1, bool development = false) {
    BuildVersions build;
    // Marketing version 0.0 is what makes a build a development one in these tests.
    build.app.marketing = *MarketingVersion::parse(development ? "0.0" : "2.1");
    build.app.build = 7;
    // The newest version comes first and the oldest second; the pair must form a valid range,
    // since the result is dereferenced without a check.
    build.protocols = *ProtocolVersionRange::make(ProtocolVersion{current}, ProtocolVersion{oldest});
    return build;
}

inline DisplayPanel usablePanel(std::int64_t width = 2560) {
    // The third size is half the pixels in each direction, in line with the retina scale: 2560 by
    // 1600 gives 1280 by 800. An odd width would be rounded down.
    return DisplayPanel({width, 1600}, {width, 1600}, {width / 2, 800}, BackingScale::retina, true, RefreshRate(60));
}

inline DisplayFacts displayFacts(LinkKind linkView = LinkKind::thunderbolt, bool complete = true,
                                 InstallationID installation = testDisplay(), bool development = false,
                                 std::int64_t current = 3, std::int64_t oldest = 1) {
    DisplayFacts facts;
    facts.peer.installationID = installation;
    facts.peer.name = "Studio Display";
    facts.peer.role = Role::display;
    // Takes the same version arguments as the range below, so the two descriptions of the display
    // agree.
    facts.peer.appVersion = testBuild(current, oldest, development).app;
    facts.peer.protocolVersions = *ProtocolVersionRange::make(ProtocolVersion{current}, ProtocolVersion{oldest});
    facts.linkView = linkView;
    // An incomplete greeting leaves panel and capabilities unset, so a test can study a display
    // that has not told everything yet.
    if (complete) {
        facts.panel = usablePanel();
        facts.capabilities = PeerCapabilities{};
    }
    return facts;
}

inline ConnectedDetails detailsOver(LinkKind link) { return ConnectedDetails{link, QualityLevel::high, DesktopFit::full, true, std::nullopt}; }

// Tests read the state and set the clock directly, but events should go through reduce: calling
// the state's own reduce would bypass the schedule and the names kept here.
class SessionDriver {
public:
    explicit SessionDriver(DisplayPresence presence = DisplayPresence::dialable(LinkKind::thunderbolt),
                           std::optional<SessionBlock> block = std::nullopt, CableState cable = CableState::unknown(),
                           BuildVersions build = testBuild())
        : state(testDisplay(), build, presence, std::move(cable), block, true) {
        // Connections 1 to 4 read as A to D in transcripts; another one reads as "?".
        for (int n = 1; n <= 4; ++n) {
            names_[connectionNamed(n)] = std::string(1, static_cast<char>('A' + n - 1));
        }
    }

    ComputerSessionState state;
    // The clock moves through at, after and fire, or by direct assignment; reducing an event
    // leaves it where it is.
    MonotonicInstant now = secondsAt(100);
    // The effects of the latest reduction, replaced by the next one.
    std::vector<ComputerSessionEffect> last;

    void at(double seconds) { now = secondsAt(seconds); }
    void after(double seconds) { now = now + TimeSpan::seconds(seconds); }

    /// Reduces and answers the effects' names.
    std::vector<std::string> reduce(const ComputerSessionEvent& event) {
        // A firing that brings back a schedule's tag consumes that schedule.
        if (const auto* fired = std::get_if<CE::TimerFired>(&event)) {
            consume(fired->timer, fired->tag);
        } else if (const auto* due = std::get_if<CE::LivenessCheckDue>(&event)) {
            // The liveness check comes back as an event of its own without a timer field, so the
            // timer is named here.
            consume(ComputerSessionTimer::livenessCheck, due->tag);
        }
        last = state.reduce(event, now);
        for (const auto& effect : last) {
            const std::string name = describe(effect.action);
            // Filed before the next effect is described, because names such as that of a
            // cancellation quote the name of an earlier effect, possibly one from this same batch.
            issued_[effect.tag.id.value] = name;
            if (const auto* armTimer = std::get_if<CA::ArmTimer>(&effect.action)) {
                // Arming a timer again replaces its earlier entry. Effects are applied in order,
                // so a cancellation followed by a new arming leaves the timer scheduled.
                scheduled_[armTimer->timer] = {effect.tag, armTimer->at};
            } else if (const auto* cancelTimer = std::get_if<CA::CancelTimer>(&effect.action)) {
                scheduled_.erase(cancelTimer->timer);
            }
        }
        // Compared once the whole batch is applied, because the state already reflects every
        // effect while the schedule catches up one by one.
        expectTimersMatchSchedule();
        // More than formatting: names also records the tags that tagOf later hands out.
        return names(last);
    }

    /// Fires a scheduled timer at its instant (or now, when that is later).
    std::vector<std::string> fire(ComputerSessionTimer timer) {
        const auto found = scheduled_.find(timer);
        if (found == scheduled_.end()) {
            // Reports the failure and returns no names, so the test goes on without an event being
            // reduced.
            ADD_FAILURE() << "timer not scheduled: " << toToken(timer);
            return {};
        }
        // Tag and instant are copied out, since the reduction below erases the schedule entry they
        // come from.
        const auto [tag, due] = found->second;
        // Time does not run backwards: a timer due at 105 moves the clock from 100 to 105, while a
        // clock already at 110 stays there.
        now = std::max(now, due);
        return reduce(CE::TimerFired{timer, tag});
    }
    bool isScheduled(ComputerSessionTimer timer) const { return scheduled_.count(timer) != 0; }
    // Throws std::out_of_range for a timer that is not scheduled, as does scheduledTag;
    // isScheduled answers without that risk.
    MonotonicInstant scheduledAt(ComputerSessionTimer timer) const { return scheduled_.at(timer).second; }
    EffectTag scheduledTag(ComputerSessionTimer timer) const { return scheduled_.at(timer).first; }

    /// The tag of the last effect with this name.
    EffectTag tagOf(const std::string& name) const {
        // The map is sorted by identifier, so the search starts at the highest one. That is the
        // latest effect as long as identifiers grow as effects are issued.
        for (auto it = issued_.rbegin(); it != issued_.rend(); ++it) {
            if (it->second == name) {
                return latestTags_.count(it->first) ? latestTags_.at(it->first) : EffectTag{};
            }
        }
        ADD_FAILURE() << "no effect named " << name;
        // The empty tag lets the test continue after the reported failure.
        return {};
    }

    std::vector<std::string> names(const std::vector<ComputerSessionEffect>& effects) {
        std::vector<std::string> result;
        for (const auto& effect : effects) {
            // The whole tag is kept by its identifier, as the name map holds just text. This is
            // why the method is not const.
            latestTags_[effect.tag.id.value] = effect.tag;
            result.push_back(describe(effect.action));
        }
        return result;
    }

    std::string nameOf(const ConnectionID& id) const {
        const auto found = names_.find(id);
        return found == names_.end() ? "?" : found->second;
    }
    std::string nameOf(EffectTag tag) const {
        const auto found = issued_.find(tag.id.value);
        // A tag that was not issued through this driver reads as its number, such as "#12".
        return found == issued_.end() ? "#" + std::to_string(tag.id.value) : found->second;
    }

    // The wording is relied on beyond the transcripts: greet, stream and lastConfigureName look
    // effects up by these texts, for example "measureLink A". Every branch has to return
    // std::string, since std::visit needs one result type, and an action type without a branch
    // does not compile.
    std::string describe(const ComputerSessionAction& action) const {
        return std::visit(
            Overloaded{
                [&](const CA::Dial& a) {
                    // Without a link to move to, the name is "dial connect", which greet looks up
                    // to answer the dial.
                    return a.purpose.moveTo ? "dial moveTo " + std::string(toToken(*a.purpose.moveTo)) : std::string("dial connect");
                },
                [&](const CA::Cancel& a) { return "cancel (" + nameOf(a.work) + ")"; },
                [&](const CA::ExpireDial& a) { return "expireDial (" + nameOf(a.dial) + ")"; },
                [&](const CA::CloseConnection& a) { return "closeConnection " + nameOf(a.connection); },
                [&](const CA::Refuse& a) { return "refuse " + nameOf(a.connection); },
                [&](const CA::SendHealthBeat& a) { return "sendHealthBeat " + nameOf(a.connection); },
                [&](const CA::AnnounceSleep& a) {
                    return "announceSleep " + nameOf(a.connection) + (a.screensOnly ? " screensOnly" : "");
                },
                [&](const CA::AnnounceWake& a) { return "announceWake " + nameOf(a.connection); },
                [&](const CA::SayGoodbye& a) {
                    return "sayGoodbye " + nameOf(a.connection) + " " + std::string(toToken(a.farewell));
                },
                [&](const CA::MeasureLink& a) { return "measureLink " + nameOf(a.connection); },
                [&](const CA::ConfirmLink& a) { return "confirmLink " + nameOf(a.connection); },
                [&](const CA::CreateVirtualDisplay& a) {
                    return "createVirtualDisplay " + std::string(toToken(a.inputs.link));
                },
                [&](const CA::ReleaseVirtualDisplay& a) { return "releaseVirtualDisplay (" + nameOf(a.createdBy) + ")"; },
                [&](const CA::ConfigureStream& a) {
                    // The revision at the end tells apart two configurations of the same
                    // connection and link. lastConfigureName matches the part before the link, so
                    // callers need not know either.
                    return "configureStream " + nameOf(a.connection) + " " + std::string(toToken(a.inputs.link)) +
                           " r" + std::to_string(a.inputs.settingsRevision);
                },
                [&](const CA::ArmTimer& a) {
                    return "armTimer " + std::string(toToken(a.timer)) + " " + secondsText(a.at);
                },
                [&](const CA::CancelTimer& a) { return "cancelTimer " + std::string(toToken(a.timer)); },
                [&](const CA::SetAutomaticConnection& a) {
                    return std::string("setAutomaticConnection ") + (a.allowed ? "allowed" : "forbidden");
                },
                [&](const CA::PathFailed& a) { return "pathFailed " + std::string(toToken(a.link)); },
                [&](const CA::SessionEnded& a) { return "sessionEnded " + std::string(toToken(a.cause)); },
                [&](const CA::PauseFrames&) { return std::string("pauseFrames"); },
                [&](const CA::ResumeFrames&) { return std::string("resumeFrames"); },
                [&](const CA::StopStream&) { return std::string("stopStream"); },
                [&](const CA::RememberDisplay&) { return std::string("rememberDisplay"); },
            },
            action);
    }

    // Script steps shared by many tests.

    /// Connects over the link on the user's request and greets; the set-up then measures.
    void greet(LinkKind link = LinkKind::thunderbolt, const DisplayFacts& facts = displayFacts(),
               ConnectionID id = connectionNamed(1)) {
        // The request has to come first, because it causes the dial whose tag the next line
        // answers. The facts default to Thunderbolt, so a caller using another link passes facts
        // that fit it, as stream does.
        reduce(CE::ConnectRequested{ConnectOrigin::user()});
        reduce(CE::DialFinished{tagOf("dial connect"), DialResult::connected(id, link)});
        reduce(CE::DisplayGreeted{id, facts});
    }

    /// From a fresh state to a streaming session over the link, with capture generation 1.
    void stream(LinkKind link = LinkKind::thunderbolt, ConnectionID id = connectionNamed(1)) {
        greet(link, displayFacts(link), id);
        reduce(CE::LinkMeasured{tagOf("measureLink " + nameOf(id)), LinkMeasurementOutcome::completed()});
        // The name is put together from the link's token, so the link used here must be the one
        // the state chose for the virtual display.
        reduce(CE::VirtualDisplayProgressed{tagOf("createVirtualDisplay " + std::string(toToken(link))),
                                            VirtualDisplayProgress::created()});
        // The generation given here is the one the accepted frame reports in the next line.
        configure(id, link, 1);
        reduce(CE::FrameAccepted{id, CaptureGeneration(1)});
    }

    /// Answers the last stream configuration of the connection as configured.
    std::vector<std::string> configure(ConnectionID id, LinkKind link, std::uint64_t generation) {
        // Finds the tag in two steps: first the full name of the last configuration for this
        // connection, then the tag filed under it.
        return reduce(CE::StreamConfigured{tagOf(lastConfigureName(id)),
                                           StreamConfigurationOutcome::configured(detailsOver(link),
                                                                                  CaptureGeneration(generation))});
    }
    std::string lastConfigureName(const ConnectionID& id) const {
        const std::string prefix = "configureStream " + nameOf(id) + " ";
        for (auto it = issued_.rbegin(); it != issued_.rend(); ++it) {
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a test for the prefix.
            if (it->second.rfind(prefix, 0) == 0) {
                return it->second;
            }
        }
        // With no configuration issued, the bare prefix is returned. It is no effect's full name,
        // so tagOf reports the failure with a readable text.
        return prefix;
    }

    void expectTimersMatchSchedule() const {
        // Filled in the order of the map's keys; the state must list its armed timers in that same
        // order, as vectors are compared element by element.
        std::vector<ComputerSessionTimer> scheduled;
        for (const auto& [timer, entry] : scheduled_) {
            scheduled.push_back(timer);
            // The tag is compared as well as the timer, which catches a state that re-armed a
            // timer but kept the old tag.
            EXPECT_EQ(state.timers().tag(timer), entry.first) << "tag of " << toToken(timer);
        }
        EXPECT_EQ(state.timers().armedTimers(), scheduled) << "armed timers differ from the effects' schedule";
    }

private:
    void consume(ComputerSessionTimer timer, EffectTag tag) {
        // A firing with an outdated tag leaves the entry in place, so tests can send a late firing
        // and check that the newer schedule survives it.
        if (const auto found = scheduled_.find(timer); found != scheduled_.end() && found->second.first == tag) {
            scheduled_.erase(found);
        }
    }

    // For each timer, the tag it was last armed with and the instant it is due.
    std::map<ComputerSessionTimer, std::pair<EffectTag, MonotonicInstant>> scheduled_;
    // Entries are not removed when work ends, so a late answer or a cancellation can still be
    // named.
    std::map<std::uint64_t, std::string> issued_;
    std::map<std::uint64_t, EffectTag> latestTags_;
    std::map<ConnectionID, std::string> names_;
};

using Names = std::vector<std::string>;

} // namespace ov::testing
