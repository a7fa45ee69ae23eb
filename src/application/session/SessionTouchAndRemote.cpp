/*
 * Passes what the computer sends about settings, text focus and remote screens to the display-wide
 * books and callbacks, and keeps those books pointed at the live connection. Readings from any
 * other connection are dropped. Both routing methods get their peer from `livePeerAgreeing`, and a
 * null peer tells a book that the computer has none to use at present. The books and callbacks in
 * the environment are optional, so each is checked before use.
 */
#include "application/session/SessionTouchAndRemote.h"

#include "application/devices/RemoteScreenChannels.h"
#include "application/devices/TouchChannels.h"
#include "application/session/SessionConnections.h"

namespace ov {

SessionTouchAndRemote::SessionTouchAndRemote(const DisplaySessionEnvironment& environment, InstallationID computer,
                                             SessionTouchAndRemoteHost& host)
    : environment_(environment), computer_(computer), host_(host) {}

asio::awaitable<void> SessionTouchAndRemote::respond(const session::Reading::SessionSettings& reading,
                                                     const ConnectionID& connection) {
    if (host_.liveConnection() != connection || !host_.adoptedConnection(connection)) {
        co_return;
    }
    co_await host_.sessionSettingsReceived(connection, reading.settings);
    // Comes after the host has taken in the settings, and looks up the live connection again,
    // since that may have changed during the wait.
    routeTouch();
    if (environment_.touch) {
        environment_.touch->typingOffered(reading.settings.keyboard, computer_);
    }
    if (environment_.sessionSettings) {
        environment_.sessionSettings(computer_, reading.settings);
    }
}

asio::awaitable<void> SessionTouchAndRemote::respond(const session::Reading::TextFocus& reading,
                                                     const ConnectionID& connection) {
    if (host_.liveConnection() == connection && environment_.textFocus) {
        environment_.textFocus(computer_, reading.report);
    }
    co_return;
}

asio::awaitable<void> SessionTouchAndRemote::respond(const session::Reading::RemoteScreens& reading,
                                                     const ConnectionID& connection) {
    if (host_.liveConnection() != connection || !environment_.remoteScreens) {
        co_return;
    }
    // The book is given the current peer first, so the list that follows meets up-to-date routing.
    routeRemoteScreens();
    environment_.remoteScreens->received(reading.list, computer_);
}

void SessionTouchAndRemote::routeTouch() {
    // This display is a touch display only where its device kind says so; otherwise the book is
    // never touched.
    if (environment_.device == DeviceKind::computer || !environment_.touch) {
        return;
    }
    // Called even when no peer qualifies, so a connection that is no longer live or no longer
    // shares touch is replaced by null.
    environment_.touch->update(computer_, livePeerAgreeing(&session::SharedFeatures::touch), host_.clockOffset(),
                               host_.holdsInput());
}

// Clears this computer's entries by sending empty values: no peer, no clock offset, no input hold,
// no text focus and no settings. Remote screens are left alone.
void SessionTouchAndRemote::forgetTouch() {
    if (environment_.device == DeviceKind::computer) {
        return;
    }
    if (environment_.touch) {
        environment_.touch->update(computer_, nullptr, std::nullopt, false);
    }
    if (environment_.textFocus) {
        environment_.textFocus(computer_, std::nullopt);
    }
    if (environment_.sessionSettings) {
        environment_.sessionSettings(computer_, std::nullopt);
    }
}

void SessionTouchAndRemote::routeRemoteScreens() {
    if (!environment_.remoteScreens) {
        return;
    }
    environment_.remoteScreens->update(computer_, livePeerAgreeing(&session::SharedFeatures::remote));
}

// The member pointer picks the feature to test, so touch and remote screens share one rule: the
// connection must be live, adopted, accepted and agreed on that feature. If any of these fails the
// result is null.
std::shared_ptr<DisplayPeerConnection> SessionTouchAndRemote::livePeerAgreeing(bool session::SharedFeatures::*feature) {
    const auto live = host_.liveConnection();
    const auto* adopted = live ? host_.adoptedConnection(*live) : nullptr;
    if (adopted && adopted->handshake->isComputerAccepted() && adopted->handshake->shares().*feature) {
        return adopted->connection;
    }
    return nullptr;
}

} // namespace ov
