/*
 * Pairs each computer's control connection with the screens it reported, keeping the two maps in
 * step. Both update and received change the lists while holding the connections' lock, so that
 * lock is always taken first and the lists' update runs inside it. A choice of screen goes the
 * other way, out over the stored connection.
 */
#include "application/devices/RemoteScreenChannels.h"

#include "application/handshake/WireMapping.h"
#include "ports/listener/DisplayPeerConnection.h"

#include <utility>

namespace ov {

RemoteScreenChannels::RemoteScreenChannels()
    : lists(std::map<InstallationID, RemoteScreenList>()),
      connections_(std::map<InstallationID, std::shared_ptr<DisplayPeerConnection>>()) {}

void RemoteScreenChannels::update(InstallationID computer, std::shared_ptr<DisplayPeerConnection> connection) {
    connections_.withLock([&](std::map<InstallationID, std::shared_ptr<DisplayPeerConnection>>& connections) {
        const auto found = connections.find(computer);
        // Both flags must be worked out before the map changes, because insert_or_assign
        // overwrites the stored pointer and moves from the new one.
        const bool had = found != connections.end();
        // A list belongs to the connection it came over: any other connection, or none, empties it.
        const bool changed = had ? found->second != connection : connection != nullptr;
        if (connection) {
            connections.insert_or_assign(computer, std::move(connection));
        } else if (had) {
            connections.erase(found);
        }
        // Routing the same connection object again leaves the list alone; going from one object to
        // another, or to null, erases it.
        if (changed) {
            lists.update([&](std::map<InstallationID, RemoteScreenList>& stored) { stored.erase(computer); });
        }
    });
}

void RemoteScreenChannels::received(RemoteScreenList list, InstallationID from) {
    connections_.withLock([&](const std::map<InstallationID, std::shared_ptr<DisplayPeerConnection>>& connections) {
        if (!connections.contains(from)) {
            return;
        }
        lists.update([&](std::map<InstallationID, RemoteScreenList>& stored) {
            stored.insert_or_assign(from, std::move(list));
        });
    });
}

bool RemoteScreenChannels::choose(RemoteScreenChoice choice, InstallationID computer) {
    // Copying the shared pointer out keeps the connection alive for the send, even if update
    // clears it meanwhile.
    const auto connection = connections_.withLock(
        [&](const std::map<InstallationID, std::shared_ptr<DisplayPeerConnection>>& connections)
            -> std::shared_ptr<DisplayPeerConnection> {
            const auto found = connections.find(computer);
            return found == connections.end() ? nullptr : found->second;
        });
    if (!connection) {
        return false;
    }
    try {
        connection->send(wire::ControlMessage(mapping::wireRemoteScreenChoice(choice)));
        return true;
    } catch (const ControlSendFailure&) {
        return false;
    }
}

} // namespace ov
