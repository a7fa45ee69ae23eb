#pragma once

#include "computer/core/session/ConnectedDetails.h"
#include "computer/core/session/StreamInputs.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/session/ComputerFacts.h"
#include "core/session/ConnectionLiveness.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/session/EffectTag.h"
#include "core/time/MonotonicInstant.h"

#include <optional>

namespace ov {

/// The lower of two links: a connection really runs over the worse of what it was dialled over
/// and what the display sees. On a tie the first one.
constexpr LinkKind lowerLink(LinkKind dialed, LinkKind seen) noexcept { return seen < dialed ? seen : dialed; }

/// How far the set-up of a live connection has come.
struct SetupStep {
    enum class Kind { refused, measuring, creatingDisplay, greeting, waitingForAccess, heldForSetup, startingPicture, streaming };
    Kind kind = Kind::greeting;
    UpdateRequirement requirement = UpdateRequirement::peer; ///< `refused` only
    EffectTag tag;                                          ///< `measuring` and `creatingDisplay` only
    bool isWaitingForPreviousSession = false;               ///< `creatingDisplay` only

    static constexpr SetupStep refused(UpdateRequirement r) noexcept { return {Kind::refused, r, {}, false}; }
    static constexpr SetupStep measuring(EffectTag t) noexcept { return {Kind::measuring, {}, t, false}; }
    static constexpr SetupStep creatingDisplay(EffectTag t, bool waits) noexcept {
        return {Kind::creatingDisplay, {}, t, waits};
    }
    static constexpr SetupStep of(Kind kind) noexcept { return {kind, {}, {}, false}; }

    /// The tag of the work this step waits for.
    constexpr std::optional<EffectTag> workTag() const noexcept {
        if (kind == Kind::measuring || kind == Kind::creatingDisplay) {
            return tag;
        }
        return std::nullopt;
    }
    constexpr bool isPictureStep() const noexcept { return kind == Kind::startingPicture || kind == Kind::streaming; }

    friend constexpr bool operator==(const SetupStep& a, const SetupStep& b) noexcept {
        if (a.kind != b.kind) {
            return false;
        }
        switch (a.kind) {
        case Kind::refused: return a.requirement == b.requirement;
        case Kind::measuring: return a.tag == b.tag;
        case Kind::creatingDisplay: return a.tag == b.tag && a.isWaitingForPreviousSession == b.isWaitingForPreviousSession;
        default: return true;
        }
    }
};

/// The configuration whose first picture a connection waits for.
struct AwaitedPicture {
    CaptureGeneration generation;
    ConnectedDetails details;
    friend bool operator==(const AwaitedPicture&, const AwaitedPicture&) = default;
};

/// How far a move of the session to another link has come.
struct MigrationStep {
    enum class Kind { dialing, greeting, measuring, readyToConfigure, configuring };
    Kind kind = Kind::dialing;
    EffectTag tag;                        ///< the dial, the measurement or the configuration
    ConnectionID newConnection;           ///< every step but `dialing`
    LinkKind dialedLink = LinkKind::unknown; ///< every step but `dialing`
    std::optional<DisplayFacts> facts;    ///< `measuring`, `readyToConfigure`, `configuring`

    static MigrationStep dialing(EffectTag t) { return {Kind::dialing, t, {}, LinkKind::unknown, std::nullopt}; }
    static MigrationStep greeting(ConnectionID c, LinkKind link) { return {Kind::greeting, {}, c, link, std::nullopt}; }
    static MigrationStep measuring(ConnectionID c, LinkKind link, DisplayFacts facts, EffectTag t) {
        return {Kind::measuring, t, c, link, std::move(facts)};
    }
    static MigrationStep readyToConfigure(ConnectionID c, LinkKind link, DisplayFacts facts) {
        return {Kind::readyToConfigure, {}, c, link, std::move(facts)};
    }
    static MigrationStep configuring(ConnectionID c, LinkKind link, DisplayFacts facts, EffectTag t) {
        return {Kind::configuring, t, c, link, std::move(facts)};
    }

    /// The new connection; none while dialling.
    std::optional<ConnectionID> connection() const noexcept {
        if (kind == Kind::dialing) {
            return std::nullopt;
        }
        return newConnection;
    }

    friend bool operator==(const MigrationStep& a, const MigrationStep& b) noexcept {
        if (a.kind != b.kind) {
            return false;
        }
        const bool tagged = a.kind == Kind::dialing || a.kind == Kind::measuring || a.kind == Kind::configuring;
        if (tagged && a.tag != b.tag) {
            return false;
        }
        return a.kind == Kind::dialing ||
               (a.newConnection == b.newConnection && a.dialedLink == b.dialedLink && a.facts == b.facts);
    }
};

/// A move of the running session to another link.
struct LinkMigration {
    LinkKind target = LinkKind::unknown;
    MigrationStep step;
    friend bool operator==(const LinkMigration&, const LinkMigration&) = default;
};

/// One connection to the display.
struct LiveConnection {
    ConnectionID id;
    LinkKind dialedLink = LinkKind::unknown;
    std::optional<DisplayFacts> facts;
    SetupStep setup;
    ConnectionLiveness liveness;
    std::optional<EffectTag> configuring;
    std::optional<AwaitedPicture> awaitedPicture;
    std::optional<LinkMigration> migration;
    std::optional<MonotonicInstant> awaySince;
    bool isDisplayAskedToSleep = false;
    bool isToldAsleep = false;
    bool isToldScreensDark = false;

    /// The dialled link, or the lower of it and the display's view once the display greeted.
    LinkKind currentLink() const noexcept { return facts ? lowerLink(dialedLink, facts->linkView) : dialedLink; }

    /// Only a later instant counts; it ends any patience, and with it the display's sleep request.
    void hear(MonotonicInstant now) noexcept {
        if (now <= liveness.lastHeard) {
            return;
        }
        const bool wasPatient = liveness.patientUntil.has_value();
        liveness.lastHeard = now;
        liveness.patientUntil.reset();
        if (wasPatient) {
            isDisplayAskedToSleep = false;
        }
    }

    friend bool operator==(const LiveConnection&, const LiveConnection&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SetupStep> {
    std::size_t operator()(const ov::SetupStep& s) const noexcept {
        return ov::hashValues(s.kind, s.kind == ov::SetupStep::Kind::refused ? static_cast<int>(s.requirement) : -1,
                              s.workTag(), s.kind == ov::SetupStep::Kind::creatingDisplay && s.isWaitingForPreviousSession);
    }
};
template <>
struct std::hash<ov::AwaitedPicture> {
    std::size_t operator()(const ov::AwaitedPicture& p) const noexcept { return ov::hashValues(p.generation, p.details); }
};
template <>
struct std::hash<ov::MigrationStep> {
    std::size_t operator()(const ov::MigrationStep& s) const noexcept {
        return ov::hashValues(s.kind, s.connection(), s.connection() ? s.dialedLink : ov::LinkKind::unknown);
    }
};
template <>
struct std::hash<ov::LinkMigration> {
    std::size_t operator()(const ov::LinkMigration& m) const noexcept { return ov::hashValues(m.target, m.step); }
};
template <>
struct std::hash<ov::LiveConnection> {
    std::size_t operator()(const ov::LiveConnection& c) const noexcept {
        return ov::hashValues(c.id, c.dialedLink, c.facts, c.setup, c.liveness, c.configuring, c.awaitedPicture,
                              c.migration, c.awaySince, c.isDisplayAskedToSleep, c.isToldAsleep, c.isToldScreensDark);
    }
};
