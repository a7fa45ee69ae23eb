#pragma once

// One computer of a crowd the hostile-network tests build: it opens a plain control channel,
// greets under a new identity, waits for the display's final greeting and announces a stream, so
// the display counts it as a streaming session that holds a place.

#include "core/identity/Uuid.h"
#include "transport/computer/TestComputer.h"
#include "wire/control/Greetings.h"
#include "wire/control/StreamAnnouncement.h"

namespace ov::e2e {

/// Throws `computer::TestComputerConnection::Failure` when the display refuses or closes it.
inline void streamAsCrowdingComputer(computer::TestComputerConnection& connection) {
    connection.openPlain(wire::SessionToken::random(), wire::ChannelKind::control());
    wire::ComputerGreeting greeting;
    greeting.identity.installation = Uuid::random();
    greeting.identity.name = "Crowding Computer";
    greeting.identity.appVersion = "1.0";
    greeting.identity.build = 1;
    greeting.identity.protocolVersions = wire::ProtocolVersions::thisBuild();
    greeting.linkClass = wire::WireLinkClass::ethernet;
    connection.sendControl(wire::ControlMessage(greeting));
    for (;;) {
        const auto received = connection.receiveControl();
        const auto* answer = received.message.as<wire::DisplayGreeting>();
        if (answer != nullptr && !answer->isProvisional()) {
            break;
        }
    }
    wire::StreamAnnouncement announcement;
    announcement.generation = 1;
    announcement.width = 640;
    announcement.height = 360;
    connection.sendControl(wire::ControlMessage(announcement));
}

} // namespace ov::e2e
