#pragma once

#include "TestComputerSource.h"

#include "transport/computer/ComputerHandshakes.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/control/ProtocolVersions.h"
#include "wire/framing/SessionToken.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov::testcomputer {

class ControlTalk;

/// What the command line asks of a churn: how many connections, or for how long.
struct ChurnPlan {
    /// With a greeted session: open and drop every kind of data connection in turn.
    bool connections = false;
    /// Greet with a new installation identifier and identity key on each connection, and drop it.
    bool identities = false;
    int count = 10'000;
    /// Instead of `count`: churn for this many seconds.
    std::optional<int> seconds;
    /// Hold this many connections open at once, each having sent only the fixed part of a sealed
    /// session offer; 0: none.
    int stalledGreetings = 0;
};

/// Where the display is and how this computer's connections reach it.
struct ChurnTarget {
    std::string host;
    std::uint16_t port = 0;
    SourceAddresses from;
    bool sealed = false;
    wire::ProtocolVersions versions = wire::ProtocolVersions::thisBuild();
};

/// The greeted session a connection churn opens its connections for: its token, its secret when
/// its data connections join sealed, and the seed of the key its greeting named for files.
struct ChurnSession {
    wire::SessionToken token;
    std::optional<SessionSecret> secret;
    ConnectionIdentitySeed filesSeed;
};

/// Opens and drops, one after another, every kind of data connection a computer may open: picture,
/// sound, microphone, camera and clipboard, each with the session's token, with another token and
/// with none (a connection that ends before its preamble), and a files connection proving the key
/// the greeting named and one proving another; the control connection is kept alive meanwhile.
/// Prints how many the display answered and how many it closed. The exit status.
int churnConnections(const ChurnPlan& plan, const ChurnTarget& target, const ChurnSession& session, ControlTalk& talk);

/// Connects again and again, each time greeting as a new installation with a new identity key once
/// the display has greeted the connection provisionally, and drops the connection at once. Prints
/// how many greeted. The exit status.
int churnIdentities(const ChurnPlan& plan, const ChurnTarget& target);

/// Opens `plan.stalledGreetings` connections at once; each sends the 28-byte fixed part of a sealed
/// session offer, which declares 64 bytes, and nothing more, and each one the display closes is
/// opened again, for `plan.seconds` (10 s when not given). Prints how many it opened, how many the
/// display closed, and the most connections from one address it held at once for 3 s or longer
/// (a connection the display refuses is closed within moments of its accept; one it holds stays
/// until its deadline). The exit status.
int stallGreetings(const ChurnPlan& plan, const ChurnTarget& target);

} // namespace ov::testcomputer
