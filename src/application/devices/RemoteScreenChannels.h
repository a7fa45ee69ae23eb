#pragma once

#include "application/services/StateBroadcast.h"
#include "core/concurrency/LockedValue.h"
#include "core/identity/Identifier.h"
#include "core/session/RemoteScreenList.h"
#include "core/session/RemoteStatus.h"

#include <map>
#include <memory>

namespace ov {

class DisplayPeerConnection;

/// The one display-wide book of remote screens: per computer that agreed remote control, the
/// control connection through which a choice of screen goes back to it, and the list of screens
/// it last reported, which anyone outside the sessions follows through `lists`.
///
/// Promises: a computer's list is kept only while it has a connection here, and only a list
/// reported after that connection was set: a list arriving without one is dropped, and setting,
/// replacing (by another object) or clearing the connection removes the stored list. `lists`
/// publishes only when the map changed.
///
/// Shared across threads: every operation takes the connections' lock for its own step, and the
/// change to `lists` is made within that step, so a list can never outlive the connection it
/// came over. A choice is sent outside the lock.
class RemoteScreenChannels {
public:
    RemoteScreenChannels();
    RemoteScreenChannels(const RemoteScreenChannels&) = delete;
    RemoteScreenChannels& operator=(const RemoteScreenChannels&) = delete;

    /// Sets the computer's connection, or clears it when there is none.
    void update(InstallationID computer, std::shared_ptr<DisplayPeerConnection> connection);
    /// Stores the list the computer reported, when it has a connection here.
    void received(RemoteScreenList list, InstallationID from);
    /// Sends the choice to the computer; false without a connection or when the send failed.
    bool choose(RemoteScreenChoice choice, InstallationID computer);

    /// Every computer's last reported screens; a new stream starts with the current map.
    StateBroadcast<std::map<InstallationID, RemoteScreenList>> lists;

private:
    LockedValue<std::map<InstallationID, std::shared_ptr<DisplayPeerConnection>>> connections_;
};

} // namespace ov
