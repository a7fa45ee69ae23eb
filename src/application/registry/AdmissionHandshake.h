#pragma once

#include "application/handshake/DisplayHandshake.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/SystemVersion.h"
#include "core/session/ComputerFacts.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/Greetings.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// Which features this display offers every computer; fixed for the registry's life.
struct DisplayFeatureOffers {
    bool sound = false;
    bool microphone = false;
    bool camera = false;
    bool power = false;
    bool pictureInPicture = false;
    bool desktopControl = false;
    bool keyboardMouse = false;
    bool files = false;
    bool remote = false;
    /// Offered only together with `remote`.
    bool clipboard = false;
    /// Offered only together with `sound`.
    bool opusSound = false;
    bool computerWake = false;
    bool closeApp = false;

    friend bool operator==(const DisplayFeatureOffers&, const DisplayFeatureOffers&) = default;
};

/// The display's side of one connection's handshake as admission makes it: who this display is,
/// over which link the computer came and what is offered. It writes the provisional greeting, the
/// one a computer gets before the display knows its panel, formats and block-video offer.
struct AdmissionHandshake {
    ConnectionID connection;
    PeerDescription local;
    std::optional<SystemVersion> systemVersion;
    LinkKind linkView = LinkKind::unknown;
    DisplayFeatureOffers offers;
    std::optional<wire::WireDisplayApp> app;
    DeviceKind device = DeviceKind::computer;
    bool requiresEncryption = false;
    bool isSealed = false;

    /// The connection's display handshake as it starts: these offers, nothing agreed or stated yet.
    /// The session goes on from it, so a computer is offered the same features before and after
    /// the display knows its panel.
    DisplayHandshake displayHandshake() const;
    /// The feature tokens in the greeting's fixed order, each only when offered.
    std::vector<std::string> offeredFeatures() const;
    /// The display greeting with no panel, surface, formats or block-video offer.
    wire::ControlMessage provisionalGreeting() const;

    friend bool operator==(const AdmissionHandshake&, const AdmissionHandshake&) = default;
};

namespace admission {

/// How a display names itself on the wire: texts cut to their wire limits, versions clamped to
/// 1...65535, the model as its family token.
wire::GreetingIdentity greetingIdentity(const PeerDescription& peer, const std::optional<SystemVersion>& systemVersion);

/// The link kind as the wire names it, case by case.
wire::WireLinkClass wireLinkClass(LinkKind kind) noexcept;
LinkKind linkKind(wire::WireLinkClass linkClass) noexcept;

/// What routing needs of a computer's greeting. None when its identity names no valid protocol
/// range: such a greeting is a protocol violation.
std::optional<ComputerFacts> computerFacts(const wire::ComputerGreeting& greeting);

} // namespace admission

} // namespace ov
