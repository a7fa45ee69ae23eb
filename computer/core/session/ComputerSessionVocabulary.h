/*
 * Defines the values that pass in and out of a computer session's reducer: events report what
 * happened, and actions come back for the driver, wrapped in SessionEffect. Events about started
 * work carry an EffectTag, while events about one link to the display carry a ConnectionID, so a
 * late report can be told from a current one. Payloads are plain values with member-wise equality,
 * and the hash specialisations at the end go with that equality. DisplayPresence is the payload
 * here with logic of its own: its factories keep the reachability flags in step with the dialable
 * link.
 */
#pragma once

#include "computer/core/session/ComputerAttempt.h"
#include "computer/core/session/ConnectedDetails.h"
#include "computer/core/session/StreamInputs.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/common/Overloaded.h"
#include "core/display/DisplayPanel.h"
#include "core/format/PeerCapabilities.h"
#include "core/identity/Identifier.h"
#include "core/link/CableState.h"
#include "core/link/LinkChoicePolicy.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/session/ComputerFacts.h"
#include "core/session/ConnectionFailure.h"
#include "core/session/EffectTag.h"
#include "core/session/PeerFarewell.h"
#include "core/session/SessionEndCause.h"
#include "core/time/MonotonicInstant.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

/// How the display is seen on the computer's links right now.
struct DisplayPresence {
    bool isAdvertised = false;
    // Empty means the display cannot be dialled. LinkKind::unknown is different: the display can
    // be dialled, but the link is not counted as a network.
    std::optional<LinkKind> dialableLink;
    bool isReachableOverCable = false;
    bool isReachableOverNetwork = false;
    // Stands apart from the other flags: no factory derives it, and a network link that can be
    // dialled does not clear it.
    bool isLocalNetworkDenied = false;
    // Empty when no version was given; absent() and dialable() leave it so.
    std::optional<ProtocolVersion> advertisedProtocol;

    /// Completes the flags from the dialable link: a dialable display is advertised and reachable
    /// over the kind of link it can be dialled on.
    static constexpr DisplayPresence make(bool isAdvertised, std::optional<LinkKind> dialableLink,
                                          bool isReachableOverCable, bool isReachableOverNetwork,
                                          bool isLocalNetworkDenied,
                                          std::optional<ProtocolVersion> advertisedProtocol) noexcept {
        // The fields are public and can be set one by one, which skips the completion below.
        // Building through make gives two reports of the same situation the same flags, so they
        // compare equal. For a cable link with all flags passed as false, the result is
        // advertised, reachable over cable and not reachable over network.
        DisplayPresence p;
        // The link only ever adds to a flag. A true argument stays true without any link, so a
        // display may be advertised and still not be dialable.
        p.isAdvertised = isAdvertised || dialableLink.has_value();
        p.dialableLink = dialableLink;
        p.isReachableOverCable = isReachableOverCable || (dialableLink && isCable(*dialableLink));
        // The unknown kind is ruled out by name, because not being a cable does not make a link a
        // network. The has-value test comes first, so an empty optional is never dereferenced.
        p.isReachableOverNetwork = isReachableOverNetwork ||
                                   (dialableLink && *dialableLink != LinkKind::unknown && !isCable(*dialableLink));
        p.isLocalNetworkDenied = isLocalNetworkDenied;
        p.advertisedProtocol = advertisedProtocol;
        return p;
    }
    // Value-initialises the struct, so each flag is false and both optionals are empty.
    static constexpr DisplayPresence absent() noexcept { return {}; }
    // Gives the same value as make with this link, all flags false and no protocol version. The
    // two must change together, or equal situations would stop comparing equal.
    static constexpr DisplayPresence dialable(LinkKind over) noexcept {
        DisplayPresence p;
        p.isAdvertised = true;
        p.dialableLink = over;
        p.isReachableOverCable = isCable(over);
        p.isReachableOverNetwork = over != LinkKind::unknown && !isCable(over);
        return p;
    }

    // True for LinkKind::unknown as well, so it does not promise that networkLink() or either
    // reachability flag has anything to offer.
    constexpr bool isDialable() const noexcept { return dialableLink.has_value(); }
    // Looks only at the link that can be dialled. It can be empty while isReachableOverNetwork is
    // true, for example when the dialable link is a cable and make was told that the network
    // reaches the display too.
    constexpr std::optional<LinkKind> networkLink() const noexcept {
        if (dialableLink && *dialableLink != LinkKind::unknown && !isCable(*dialableLink)) {
            return dialableLink;
        }
        return std::nullopt;
    }

    // Compares all six fields, so a change in the advertised protocol alone already makes two
    // presences differ.
    friend constexpr bool operator==(const DisplayPresence&, const DisplayPresence&) = default;
};

/// The thirteen timers of a computer session, in the order the timer book lists them.
enum class ComputerSessionTimer {
    search,
    dialDeadline,
    redial,
    greetingDeadline,
    livenessCheck,
    grace,
    withdrawal,
    coalescing,
    migrationDeadline,
    migrationRetry,
    keptDisplay,
    awayGrace,
    callLapse,
};
template <>
struct EnumTokens<ComputerSessionTimer> {
    // Listed in the order of the enumerators, four or five to a row, so coalescing at position 7
    // pairs with the eighth token. Insert or move a timer in both places: a surplus token fails to
    // compile, but a shortfall leaves an empty string_view at the end without any error.
    static constexpr std::array<std::string_view, 13> tokens{
        "search",   "dialDeadline",      "redial",         "greetingDeadline", "livenessCheck",
        "grace",    "withdrawal",        "coalescing",     "migrationDeadline", "migrationRetry",
        "keptDisplay", "awayGrace",      "callLapse"};
};
OV_DECLARE_STORED_ENUM(ComputerSessionTimer);

/// Everything that happens to a computer's session with one display, as the reducer takes it.
namespace ComputerEvents {
struct ConnectRequested { ConnectOrigin origin; bool operator==(const ConnectRequested&) const = default; };
struct StopRequested { SessionEndCause cause; bool operator==(const StopRequested&) const = default; };
// Carries the complete presence and not a difference, so the newest event can replace what was
// known before.
struct PresenceChanged { DisplayPresence presence; bool operator==(const PresenceChanged&) const = default; };
struct CableChanged { CableState state; bool operator==(const CableChanged&) const = default; };
// An empty block means that nothing stands in the way, as SessionBlock::current returns for a
// granted permission.
struct AccessChanged { std::optional<SessionBlock> block; bool operator==(const AccessChanged&) const = default; };
struct NetworkModeAllowedChanged { bool allowed = false; bool operator==(const NetworkModeAllowedChanged&) const = default; };
// An empty offer is a value of its own: there is no path on offer.
struct PathOffered { std::optional<PathOffer> offer; bool operator==(const PathOffered&) const = default; };
struct PictureHeld { bool held = false; bool operator==(const PictureHeld&) const = default; };
struct CalledByDisplay { MonotonicInstant freshUntil; bool operator==(const CalledByDisplay&) const = default; };
struct DisplayAskedToSleep { ConnectionID connection; bool operator==(const DisplayAskedToSleep&) const = default; };
struct DialFinished { EffectTag tag; DialResult result; bool operator==(const DialFinished&) const = default; };
struct DialUnanswered { EffectTag tag; NotAnsweringDetails details; bool operator==(const DialUnanswered&) const = default; };
struct DisplayGreeted { ConnectionID connection; DisplayFacts facts; bool operator==(const DisplayGreeted&) const = default; };
// Narrower than DisplayGreeted, which brings the full DisplayFacts. There is no link view here,
// and LiveConnection::currentLink() needs one, so this event cannot stand in for a greeting.
struct DisplayFactsChanged {
    ConnectionID connection;
    DisplayPanel panel;
    PeerCapabilities capabilities;
    bool operator==(const DisplayFactsChanged&) const = default;
};
struct RefusedByDisplay { ConnectionID connection; PeerRefusal refusal; bool operator==(const RefusedByDisplay&) const = default; };
struct NoticeReceived { ConnectionID connection; PeerNotice notice; bool operator==(const NoticeReceived&) const = default; };
struct DisplayWentAway { ConnectionID connection; bool operator==(const DisplayWentAway&) const = default; };
struct ConnectionEnded {
    ConnectionID connection;
    // An event built from the connection alone reports linkLost; any other cause has to be given
    // explicitly.
    ConnectionFailure failure{ConnectionFailure::Kind::linkLost};
    bool operator==(const ConnectionEnded&) const = default;
};
struct LinkMeasured { EffectTag tag; LinkMeasurementOutcome outcome; bool operator==(const LinkMeasured&) const = default; };
struct VirtualDisplayProgressed { EffectTag tag; VirtualDisplayProgress progress; bool operator==(const VirtualDisplayProgressed&) const = default; };
struct StreamConfigured { EffectTag tag; StreamConfigurationOutcome outcome; bool operator==(const StreamConfigured&) const = default; };
// AwaitedPicture holds a generation of the same type, so a frame from an earlier configuration can
// be told from the first picture of the awaited one.
struct FrameAccepted { ConnectionID connection; CaptureGeneration generation; bool operator==(const FrameAccepted&) const = default; };
struct StreamFailed { StreamFailure failure; bool operator==(const StreamFailed&) const = default; };
// The timer alone does not say which arming fired; the tag can tell a firing of an earlier arming
// from the current one.
struct TimerFired { ComputerSessionTimer timer; EffectTag tag; bool operator==(const TimerFired&) const = default; };
// Brings lastHeard, for which TimerFired has no field. LiveConnection::hear ignores an instant
// that is not later than the one it holds, so passing it an old value changes nothing.
struct LivenessCheckDue { EffectTag tag; MonotonicInstant lastHeard; bool operator==(const LivenessCheckDue&) const = default; };
// From here to ComputerDidWake the events have no fields: two of the same type are always equal,
// and only the variant's alternative tells them apart.
struct PreferredLinkChanged { bool operator==(const PreferredLinkChanged&) const = default; };
struct StreamSettingsChanged { bool operator==(const StreamSettingsChanged&) const = default; };
struct ComputerWillSleep { bool operator==(const ComputerWillSleep&) const = default; };
struct ComputerRunsDark { bool operator==(const ComputerRunsDark&) const = default; };
struct ComputerScreensSlept { bool operator==(const ComputerScreensSlept&) const = default; };
struct ComputerScreensWoke { bool operator==(const ComputerScreensWoke&) const = default; };
struct ComputerDidWake { bool operator==(const ComputerDidWake&) const = default; };
} // namespace ComputerEvents

/// The 32 events, in their fixed order.
using ComputerSessionEvent = std::variant<
    ComputerEvents::ConnectRequested, ComputerEvents::StopRequested, ComputerEvents::PresenceChanged,
    ComputerEvents::CableChanged, ComputerEvents::AccessChanged, ComputerEvents::NetworkModeAllowedChanged,
    ComputerEvents::PathOffered, ComputerEvents::PictureHeld, ComputerEvents::CalledByDisplay,
    ComputerEvents::DisplayAskedToSleep, ComputerEvents::DialFinished, ComputerEvents::DialUnanswered,
    ComputerEvents::DisplayGreeted, ComputerEvents::DisplayFactsChanged, ComputerEvents::RefusedByDisplay,
    ComputerEvents::NoticeReceived, ComputerEvents::DisplayWentAway, ComputerEvents::ConnectionEnded,
    ComputerEvents::LinkMeasured, ComputerEvents::VirtualDisplayProgressed, ComputerEvents::StreamConfigured,
    ComputerEvents::FrameAccepted, ComputerEvents::StreamFailed, ComputerEvents::TimerFired,
    ComputerEvents::LivenessCheckDue, ComputerEvents::PreferredLinkChanged, ComputerEvents::StreamSettingsChanged,
    ComputerEvents::ComputerWillSleep, ComputerEvents::ComputerRunsDark, ComputerEvents::ComputerScreensSlept,
    ComputerEvents::ComputerScreensWoke, ComputerEvents::ComputerDidWake>;

/// What the driver does for a computer session; each arrives in an effect with its tag.
namespace ComputerActions {
struct Dial { DialPurpose purpose; bool operator==(const Dial&) const = default; };
// Names the work by the tag of the effect that started it, so that effect's tag has to be kept for
// as long as the work may need cancelling.
struct Cancel { EffectTag work; bool operator==(const Cancel&) const = default; };
struct ExpireDial { EffectTag dial; bool operator==(const ExpireDial&) const = default; };
struct CloseConnection { ConnectionID connection; bool operator==(const CloseConnection&) const = default; };
struct Refuse { ConnectionID connection; bool operator==(const Refuse&) const = default; };
struct SendHealthBeat { ConnectionID connection; bool operator==(const SendHealthBeat&) const = default; };
// Covers two announcements; screensOnly is false unless set, so an announcement about the screens
// alone must set it.
struct AnnounceSleep { ConnectionID connection; bool screensOnly = false; bool operator==(const AnnounceSleep&) const = default; };
struct AnnounceWake { ConnectionID connection; bool operator==(const AnnounceWake&) const = default; };
struct SayGoodbye { ConnectionID connection; PeerFarewell farewell; bool operator==(const SayGoodbye&) const = default; };
struct MeasureLink { ConnectionID connection; bool operator==(const MeasureLink&) const = default; };
struct ConfirmLink { ConnectionID connection; bool operator==(const ConfirmLink&) const = default; };
// Has no ConnectionID, unlike ConfigureStream: the virtual display is not bound to one connection,
// which matters when the session moves to another link.
struct CreateVirtualDisplay { StreamInputs inputs; bool operator==(const CreateVirtualDisplay&) const = default; };
// Identifies the display by the tag of the effect that created it, since no separate display
// identifier exists among these actions.
struct ReleaseVirtualDisplay { EffectTag createdBy; bool operator==(const ReleaseVirtualDisplay&) const = default; };
struct ConfigureStream { ConnectionID connection; StreamInputs inputs; bool operator==(const ConfigureStream&) const = default; };
// Holds an instant on the monotonic clock, not a duration, so a delay in carrying out the action
// does not push the deadline back.
struct ArmTimer { ComputerSessionTimer timer; MonotonicInstant at; bool operator==(const ArmTimer&) const = default; };
// Names only the kind of timer, so it cannot pick between two armed timers of the same kind.
struct CancelTimer { ComputerSessionTimer timer; bool operator==(const CancelTimer&) const = default; };
struct SetAutomaticConnection { bool allowed = false; bool operator==(const SetAutomaticConnection&) const = default; };
struct PathFailed { LinkKind link; bool operator==(const PathFailed&) const = default; };
struct SessionEnded { SessionEndCause cause; bool operator==(const SessionEnded&) const = default; };
struct PauseFrames { bool operator==(const PauseFrames&) const = default; };
struct ResumeFrames { bool operator==(const ResumeFrames&) const = default; };
struct StopStream { bool operator==(const StopStream&) const = default; };
struct RememberDisplay { bool operator==(const RememberDisplay&) const = default; };
} // namespace ComputerActions

/// The 23 actions, in their fixed order.
using ComputerSessionAction = std::variant<
    ComputerActions::Dial, ComputerActions::Cancel, ComputerActions::ExpireDial, ComputerActions::CloseConnection,
    ComputerActions::Refuse, ComputerActions::SendHealthBeat, ComputerActions::AnnounceSleep,
    ComputerActions::AnnounceWake, ComputerActions::SayGoodbye, ComputerActions::MeasureLink,
    ComputerActions::ConfirmLink, ComputerActions::CreateVirtualDisplay, ComputerActions::ReleaseVirtualDisplay,
    ComputerActions::ConfigureStream, ComputerActions::ArmTimer, ComputerActions::CancelTimer,
    ComputerActions::SetAutomaticConnection, ComputerActions::PathFailed, ComputerActions::SessionEnded,
    ComputerActions::PauseFrames, ComputerActions::ResumeFrames, ComputerActions::StopStream,
    ComputerActions::RememberDisplay>;

using ComputerSessionEffect = SessionEffect<ComputerSessionAction>;

} // namespace ov

// Covers the same six fields as operator==. A field added to the struct belongs here too, or
// presences that differ only in it will collide. It stands before the event hash, which hashes a
// presence, because a specialisation must be declared before its first use.
template <>
struct std::hash<ov::DisplayPresence> {
    std::size_t operator()(const ov::DisplayPresence& p) const noexcept {
        return ov::hashValues(p.isAdvertised, p.dialableLink, p.isReachableOverCable, p.isReachableOverNetwork,
                              p.isLocalNetworkDenied, p.advertisedProtocol);
    }
};
// Needed ahead of the hashes below, where TimerFired, ArmTimer and CancelTimer each hash a timer.
template <>
struct std::hash<ov::ComputerSessionTimer> : ov::TokenHash<ov::ComputerSessionTimer> {};
template <>
struct std::hash<ov::ComputerSessionEvent> {
    std::size_t operator()(const ov::ComputerSessionEvent& event) const noexcept {
        namespace E = ov::ComputerEvents;
        // An exact lambda wins over the generic one at the end, which catches the seven events
        // without fields. A new event with fields but no lambda of its own still compiles and
        // falls through to zero, so its values would all share one hash. The variant must hold a
        // value: std::visit throws on a valueless one, and noexcept turns that into termination.
        const std::size_t payload = std::visit(
            ov::Overloaded{
                [](const E::ConnectRequested& e) { return ov::hashValues(e.origin); },
                [](const E::StopRequested& e) { return ov::hashValues(e.cause); },
                [](const E::PresenceChanged& e) { return ov::hashValues(e.presence); },
                [](const E::CableChanged& e) { return ov::hashValues(e.state); },
                [](const E::AccessChanged& e) { return ov::hashValues(e.block); },
                [](const E::NetworkModeAllowedChanged& e) { return ov::hashValues(e.allowed); },
                [](const E::PathOffered& e) {
                    // An absent offer hashes to zero. The literal is typed as std::size_t because
                    // std::visit requires the same return type from each lambda.
                    return e.offer ? ov::hashValues(e.offer->link, e.offer->movesThere) : std::size_t{0};
                },
                [](const E::PictureHeld& e) { return ov::hashValues(e.held); },
                [](const E::CalledByDisplay& e) { return ov::hashValues(e.freshUntil); },
                [](const E::DisplayAskedToSleep& e) { return ov::hashValues(e.connection); },
                [](const E::DialFinished& e) { return ov::hashValues(e.tag, e.result); },
                [](const E::DialUnanswered& e) { return ov::hashValues(e.tag, e.details); },
                [](const E::DisplayGreeted& e) { return ov::hashValues(e.connection, e.facts); },
                [](const E::DisplayFactsChanged& e) { return ov::hashValues(e.connection, e.panel, e.capabilities); },
                [](const E::RefusedByDisplay& e) { return ov::hashValues(e.connection, e.refusal); },
                [](const E::NoticeReceived& e) { return ov::hashValues(e.connection, e.notice); },
                [](const E::DisplayWentAway& e) { return ov::hashValues(e.connection); },
                [](const E::ConnectionEnded& e) { return ov::hashValues(e.connection, e.failure); },
                [](const E::LinkMeasured& e) { return ov::hashValues(e.tag, e.outcome); },
                [](const E::VirtualDisplayProgressed& e) { return ov::hashValues(e.tag, e.progress); },
                [](const E::StreamConfigured& e) { return ov::hashValues(e.tag, e.outcome); },
                [](const E::FrameAccepted& e) { return ov::hashValues(e.connection, e.generation); },
                [](const E::StreamFailed& e) { return ov::hashValues(e.failure); },
                [](const E::TimerFired& e) { return ov::hashValues(e.timer, e.tag); },
                [](const E::LivenessCheckDue& e) { return ov::hashValues(e.tag, e.lastHeard); },
                [](const auto&) { return std::size_t{0}; },
            },
            event);
        // The index separates events with equal payloads: NetworkModeAllowedChanged at 5 and
        // PictureHeld at 7 both hash a single bool. Reordering the variant therefore changes the
        // hash values.
        return ov::hashValues(event.index(), payload);
    }
};

// Built like the event hash, with the same demand that the variant holds a value.
template <>
struct std::hash<ov::ComputerSessionAction> {
    std::size_t operator()(const ov::ComputerSessionAction& action) const noexcept {
        namespace A = ov::ComputerActions;
        // Four actions reach the generic lambda: PauseFrames, ResumeFrames, StopStream and
        // RememberDisplay. An action that gains a field needs its own lambda here, or the field is
        // left out of the hash.
        const std::size_t payload = std::visit(
            ov::Overloaded{
                [](const A::Dial& a) { return ov::hashValues(a.purpose); },
                [](const A::Cancel& a) { return ov::hashValues(a.work); },
                [](const A::ExpireDial& a) { return ov::hashValues(a.dial); },
                [](const A::CloseConnection& a) { return ov::hashValues(a.connection); },
                [](const A::Refuse& a) { return ov::hashValues(a.connection); },
                [](const A::SendHealthBeat& a) { return ov::hashValues(a.connection); },
                [](const A::AnnounceSleep& a) { return ov::hashValues(a.connection, a.screensOnly); },
                [](const A::AnnounceWake& a) { return ov::hashValues(a.connection); },
                [](const A::SayGoodbye& a) { return ov::hashValues(a.connection, a.farewell); },
                [](const A::MeasureLink& a) { return ov::hashValues(a.connection); },
                [](const A::ConfirmLink& a) { return ov::hashValues(a.connection); },
                [](const A::CreateVirtualDisplay& a) { return ov::hashValues(a.inputs); },
                [](const A::ReleaseVirtualDisplay& a) { return ov::hashValues(a.createdBy); },
                [](const A::ConfigureStream& a) { return ov::hashValues(a.connection, a.inputs); },
                [](const A::ArmTimer& a) { return ov::hashValues(a.timer, a.at); },
                [](const A::CancelTimer& a) { return ov::hashValues(a.timer); },
                [](const A::SetAutomaticConnection& a) { return ov::hashValues(a.allowed); },
                [](const A::PathFailed& a) { return ov::hashValues(a.link); },
                [](const A::SessionEnded& a) { return ov::hashValues(a.cause); },
                [](const auto&) { return std::size_t{0}; },
            },
            action);
        // Many actions carry just a ConnectionID, so the index does the real work: CloseConnection
        // at 3 and Refuse at 4 for the same connection have identical payload hashes.
        return ov::hashValues(action.index(), payload);
    }
};
