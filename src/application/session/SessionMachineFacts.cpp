#include "application/session/SessionMachineFacts.h"

#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/WakePorts.h"

#include <string>

namespace ov {

SessionMachineFacts::SessionMachineFacts(const DisplaySessionEnvironment& environment, InstallationID computer,
                                         SessionStageBoard& board, SessionMachineFactsHost& host,
                                         std::optional<PanelBrightness> brightness)
    : environment_(environment), computer_(computer), board_(board), host_(host), brightness_(brightness) {}

bool SessionMachineFacts::hasStated(const ConnectionID& connection) const {
    const auto* handshake = host_.handshake(connection);
    return handshake && handshake->hasStated();
}

asio::awaitable<void> SessionMachineFacts::handle(const SessionInputs::LockChanged& input) {
    const bool locked = input.locked;
    if (locked == isScreenLocked_) {
        return session::done();
    }
    isScreenLocked_ = locked;
    if (locked && environment_.desktopControl) {
        host_.startDetached([hub = environment_.desktopControl, computer = computer_]() -> asio::awaitable<void> {
            co_await hub->locked(computer);
        });
    }
    for (const auto& id : host_.connectionIDs()) {
        if (!hasStated(id)) {
            continue;
        }
        host_.send(wire::LockState{locked}, id);
        if (!locked && host_.hasPicture(id)) {
            host_.send(wire::PictureRequest{wire::WirePictureRequestReason::stageResumed}, id);
        }
    }
    return session::done();
}

asio::awaitable<void> SessionMachineFacts::handle(const SessionInputs::BrightnessChanged& input) {
    const auto& brightness = input.brightness;
    if (brightness == brightness_) {
        return session::done();
    }
    brightness_ = brightness;
    for (const auto& id : host_.connectionIDs()) {
        if (hasStated(id)) {
            host_.send(wire::BrightnessState{brightness ? std::optional(brightness->millionths()) : std::nullopt}, id);
        }
    }
    return session::done();
}

asio::awaitable<void> SessionMachineFacts::handle(const SessionInputs::WakeAddressesChanged& input) {
    for (const auto& id : host_.connectionIDs()) {
        tellWakeAddresses(input.addresses, id);
    }
    return session::done();
}

asio::awaitable<void> SessionMachineFacts::handle(const SessionInputs::PlacementChanged&) {
    for (const auto& id : host_.connectionIDs()) {
        tellPlacement(id);
    }
    return session::done();
}

asio::awaitable<void> SessionMachineFacts::respond(const session::Reading::BrightnessRequested& reading,
                                                   bool accepted) {
    if (brightness_ && accepted) {
        environment_.brightness->setBrightness(reading.level);
    }
    return session::done();
}

bool SessionMachineFacts::stepAway(bool away) {
    if (away == isSteppedAway_) {
        return false;
    }
    isSteppedAway_ = away;
    for (const auto& id : host_.connectionIDs()) {
        if (!hasStated(id)) {
            continue;
        }
        if (away) {
            host_.send(wire::SleepNotice{wire::WireSleepReason::away}, id);
        } else {
            host_.send(wire::WakeNotice{}, id);
            if (host_.hasPicture(id)) {
                host_.send(wire::PictureRequest{wire::WirePictureRequestReason::stageResumed}, id);
            }
        }
    }
    return true;
}

void SessionMachineFacts::tellLock(const ConnectionID& connection, const std::optional<ConsoleState>& console) {
    if (console) {
        isScreenLocked_ = !console->isOnConsole || console->isScreenLocked;
    }
    if (isScreenLocked_ && hasStated(connection)) {
        host_.send(wire::LockState{true}, connection);
    }
}

void SessionMachineFacts::tellBrightness(const ConnectionID& connection) {
    if (brightness_ && hasStated(connection)) {
        host_.send(wire::BrightnessState{brightness_->millionths()}, connection);
    }
}

void SessionMachineFacts::tellAway(const ConnectionID& connection) {
    if (isSteppedAway_ && hasStated(connection)) {
        host_.send(wire::SleepNotice{wire::WireSleepReason::away}, connection);
    }
}

bool SessionMachineFacts::wantsWakeAddresses(const ConnectionID& connection) const {
    const auto* handshake = host_.handshake(connection);
    return handshake && environment_.wakeReception && handshake->shares().power;
}

void SessionMachineFacts::tellWakeAddresses(const std::vector<HardwareAddress>& addresses,
                                            const ConnectionID& connection) {
    auto* handshake = host_.handshake(connection);
    if (!handshake) {
        return;
    }
    const auto port = environment_.wakeReception ? environment_.wakeReception->openWakeCallPort() : std::nullopt;
    const auto statement = handshake->wakeAddressesStatement(addresses, port);
    if (!statement || !host_.sendStatement(*statement, connection)) {
        return;
    }
    environment_.log->info(LogCategory::displaySession,
                           std::to_string(addresses.size()) + " wake addresses sent on " + connection.uuidString());
}

void SessionMachineFacts::tellPlacement(const ConnectionID& connection) {
    auto* handshake = host_.handshake(connection);
    if (!handshake) {
        return;
    }
    if (const auto statement = handshake->placementStatement(board_.placement(computer_))) {
        host_.sendStatement(*statement, connection);
    }
}

} // namespace ov
