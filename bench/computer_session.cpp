// Cost of one computer session reduction on the steady path of a streaming session: the 2 s
// liveness check (a health beat and a re-armed timer), a stale timer firing and a repeated picture
// acceptance. The effect list is reused, so a reduction must allocate nothing; the time per event
// is printed against the least a reduction must do, appending one effect to a reused list,
// measured in the same run.
#include "computer/core/session/ComputerSessionState.h"

#include "support/CallMeasure.h"

#include <fmt/core.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ov;
namespace E = ComputerEvents;

using bench::Measure;
using bench::measure;

void report(const char* what, Measure measured, Measure baseline) {
    fmt::print("{:<44} {:8.1f} ns/event  {:5.2f} allocations/event  {:6.1f}x one effect appended ({:.1f} ns)\n",
               what, measured.nanosecondsPerCall, measured.allocationsPerCall,
               measured.nanosecondsPerCall / baseline.nanosecondsPerCall, baseline.nanosecondsPerCall);
}

MonotonicInstant at(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

EffectTag tagOfFirst(const std::vector<ComputerSessionEffect>& effects, std::size_t index) { return effects.at(index).tag; }

/// A session streaming over Thunderbolt: connect, greet, measure, make the display, configure,
/// accept the first picture.
ComputerSessionState streamingSession(const ConnectionID& connection) {
    const InstallationID display = InstallationID::random();
    BuildVersions build;
    build.app.marketing = *MarketingVersion::parse("2.1");
    build.protocols = *ProtocolVersionRange::make(ProtocolVersion{3}, ProtocolVersion{1});
    ComputerSessionState state(display, build, DisplayPresence::dialable(LinkKind::thunderbolt), CableState::unknown(),
                               std::nullopt, true);
    auto effects = state.reduce(E::ConnectRequested{ConnectOrigin::user()}, at(100));
    effects = state.reduce(E::DialFinished{tagOfFirst(effects, 1), DialResult::connected(connection, LinkKind::thunderbolt)}, at(100));
    DisplayFacts facts;
    facts.peer.installationID = display;
    facts.peer.appVersion = build.app;
    facts.peer.protocolVersions = build.protocols;
    facts.linkView = LinkKind::thunderbolt;
    facts.panel = DisplayPanel({2560, 1600}, {2560, 1600}, {1280, 800}, BackingScale::retina, true, RefreshRate(60));
    facts.capabilities = PeerCapabilities{};
    effects = state.reduce(E::DisplayGreeted{connection, facts}, at(100));
    effects = state.reduce(E::LinkMeasured{effects.back().tag, LinkMeasurementOutcome::completed()}, at(100));
    effects = state.reduce(E::VirtualDisplayProgressed{effects.back().tag, VirtualDisplayProgress::created()}, at(100));
    state.reduce(E::StreamConfigured{effects.back().tag,
                                     StreamConfigurationOutcome::configured(ConnectedDetails{}, CaptureGeneration(1))},
                 at(100));
    state.reduce(E::FrameAccepted{connection, CaptureGeneration(1)}, at(100));
    return state;
}

} // namespace

int main() {
    constexpr std::uint64_t calls = 2'000'000;
    std::vector<ComputerSessionEffect> list;
    list.reserve(16);
    const ComputerSessionEffect sample{EffectTag{}, ComputerActions::SendHealthBeat{}};
    const Measure append = measure(calls, [&] {
        list.clear();
        list.push_back(sample);
    });

    const ConnectionID connection = ConnectionID::random();
    ComputerSessionState state = streamingSession(connection);
    std::uint64_t second = 100;
    const Measure beat = measure(calls, [&] {
        const EffectTag tag = *state.timers().tag(ComputerSessionTimer::livenessCheck);
        second += 2;
        list.clear();
        state.reduce(E::LivenessCheckDue{tag, at(static_cast<double>(second))}, at(static_cast<double>(second)), list);
    });
    report("livenessCheckDue: a beat and a re-armed timer", beat, append);

    const Measure stale = measure(calls, [&] {
        list.clear();
        state.reduce(E::TimerFired{ComputerSessionTimer::grace, EffectTag{}}, at(static_cast<double>(second)), list);
    });
    report("timerFired with a stale tag", stale, append);

    const Measure picture = measure(calls, [&] {
        list.clear();
        state.reduce(E::FrameAccepted{connection, CaptureGeneration(1)}, at(static_cast<double>(second)), list);
    });
    report("frameAccepted while streaming", picture, append);
    return 0;
}
