#include "application/devices/DeviceConsents.h"
#include "application/session/DisplaySession.h"
#include "core/common/Overloaded.h"
#include "ports/power/PanelBrightnessControl.h"
#include "ports/power/WakePorts.h"
#include "ports/sound/MicrophonePorts.h"
#include "ports/stage/StageSurface.h"

namespace ov {

namespace {
namespace I = SessionInputs;
namespace E = SessionEvents;
namespace R = session::Reading;

bool leavesForGood(const wire::GoodbyeNotice& goodbye) {
    using G = wire::WireGoodbyeReason;
    return goodbye.reason == G::disconnect || goodbye.reason == G::roleChange || goodbye.reason == G::stoppedSharing;
}

/// The readings each part answers on its own.
template <class Reading>
concept AnsweredByDevices = requires(SessionDevices& part, const Reading& reading) {
    part.respond(reading, true);
};
template <class Reading>
concept AnsweredByFacts = requires(SessionMachineFacts& part, const Reading& reading) {
    part.respond(reading, true);
};
template <class Reading>
concept AnsweredOnDesktop = requires(SessionDesktop& part, const Reading& reading, const ConnectionID& connection,
                                     MonotonicInstant arrivedAt) {
    part.respond(reading, connection, arrivedAt);
};
template <class Reading>
concept AnsweredOnTouchAndRemote = requires(SessionTouchAndRemote& part, const Reading& reading,
                                            const ConnectionID& connection) {
    part.respond(reading, connection);
};
template <class Reading>
concept AnsweredBySpeedTest = requires(SessionSpeedTest& part, const Reading& reading, const ConnectionID& connection) {
    part.respond(reading, connection);
};
} // namespace

asio::awaitable<void> DisplaySession::receive(const wire::ControlMessage& message, const ConnectionID& connection,
                                              MonotonicInstant arrivedAt) {
    auto* adopted = find(connection);
    if (!adopted) {
        co_return;
    }
    if (const auto* goodbye = message.as<wire::GoodbyeNotice>();
        goodbye && leavesForGood(*goodbye) && adopted->hasLastingPicture && environment_.computerWake) {
        std::function<asio::awaitable<void>()> forget = [wake = environment_.computerWake, computer = computer_] {
            return wake->forget(computer);
        };
        co_await awaitOutside(std::move(forget));
        adopted = find(connection);
        if (!adopted) {
            co_return;
        }
    }
    const auto handshake = adopted->handshake;
    const session::MessageFromComputer reading = handshake->receive(message, arrivedAt);
    if (const auto* announced = std::get_if<R::StreamAnnounced>(&reading)) {
        adopted->announced = announced->stream;
    }
    const auto event = handshake->sessionEvent(reading);
    if (!event) {
        co_await respond(reading, connection, arrivedAt);
        co_return;
    }
    // The answer to a greeting, and the statement after it, see settled offers. A decoder probe
    // may keep them unsettled for a while: an end that comes meanwhile is acted on as it comes,
    // and a greeting whose connection has ended is answered no more.
    if (std::holds_alternative<R::Greeted>(reading) && environment_.settleOffers) {
        // Named, not written inside the co_await (GCC 12 destroys such a temporary too early).
        std::function<asio::awaitable<void>()> settle = environment_.settleOffers;
        co_await awaitOutside(std::move(settle));
        if (!find(connection)) {
            co_return;
        }
    }
    if (const auto* locked = std::get_if<R::ComputerLocked>(&reading)) {
        log().info(LogCategory::displaySession,
                   "Computer " + computer_.uuidString() + " says its screen is " +
                       (locked->locked ? "locked" : "unlocked, or locked with its picture continuing") + " on " +
                       connection.uuidString());
    }
    co_await reduce(*event);
    if (std::holds_alternative<R::PowerRequested>(reading) && !state_.powerRequest) {
        log().info(LogCategory::displaySession,
                   "a request to sleep on " + connection.uuidString() + " was dropped: no picture shown on it");
    }
    if (std::holds_alternative<R::Greeted>(reading)) {
        stateFacts(connection);
    }
}

asio::awaitable<void> DisplaySession::respond(const session::MessageFromComputer& reading,
                                              const ConnectionID& connection, MonotonicInstant arrivedAt) {
    auto* adopted = find(connection);
    if (!adopted) {
        co_return;
    }
    const bool accepted = adopted->handshake->isComputerAccepted();
    // A table: one entry per reading the session answers itself, then one per part for the readings
    // that are that part's alone, so that a reading nobody answers does not compile; an entry
    // handled without a wait does its work and returns a finished step. Most asks count only from
    // a connection whose handshake accepted the computer.
    const auto visitor = Overloaded{
        // The connection and its picture.
        [&](const R::UnsupportedStream& unsupported) {
            pictures_.refuseStream(unsupported.stream, connection);
            return session::done();
        },
        [&](const R::TimeProbeAsked& probe) {
            const std::uint64_t received = arrivedAt.nanoseconds();
            send(wire::TimeReply::answering(probe.probe, received, std::max(received, clock().now().nanoseconds())),
                 connection);
            return session::done();
        },
        [&](const R::ClockSampled& sample) {
            adoptClockSample(sample.sample);
            return session::done();
        },
        [&](const R::HealthBeat& beat) {
            if (state_.liveConnection() == connection) {
                summary_.takeHealthBeat(beat.beat);
            }
            return session::done();
        },
        [&](const R::OverlayVisibility& overlay) {
            if (accepted) {
                board_->setShowsStatistics(overlay.visible, computer_);
            }
            return session::done();
        },
        [&](const R::PlacementRequested& placement) {
            placementRequested(placement.placement, connection);
            return session::done();
        },
        // What the computer asks beyond its picture.
        [&](const R::ComputerWakeAddresses& wake) {
            return computerWakeAddressesArrived(ComputerWakeStatement::make(wake.addresses, wake.wakePort, wake.hosts),
                                                connection);
        },
        // What is a part's alone goes to that part.
        [&]<AnsweredByFacts Reading>(const Reading& facts) { return facts_.respond(facts, accepted); },
        [&]<AnsweredByDevices Reading>(const Reading& devices) { return devices_.respond(devices, accepted); },
        [&]<AnsweredOnTouchAndRemote Reading>(const Reading& touch) { return touch_.respond(touch, connection); },
        [&]<AnsweredOnDesktop Reading>(const Reading& desktop) {
            return desktop_.respond(desktop, connection, arrivedAt);
        },
        [&]<AnsweredBySpeedTest Reading>(const Reading& speedTest) {
            return speedTest_.respond(speedTest, connection);
        },
        // The readings the session reduces never come here without an event; nothing to answer.
        [](const R::Greeted&) { return session::done(); },
        [](const R::StreamAnnounced&) { return session::done(); },
        [](const R::Refused&) { return session::done(); },
        [](const R::PowerRequested&) { return session::done(); },
        [](const R::Notice&) { return session::done(); },
        [](const R::ComputerLocked&) { return session::done(); },
        [](const R::ProtocolViolation&) { return session::done(); },
        [](const R::Ignored&) { return session::done(); },
    };
    auto step = std::visit(visitor, reading);
    co_await std::move(step);
}

void DisplaySession::stateFacts(const ConnectionID& connection) {
    if (!statedPanel_ || !(surface_ && board_->otherComputerAwaitsFirstFrame(computer_))) {
        statedPanel_ = panel_;
    }
    auto* adopted = find(connection);
    if (!statedPanel_ || !adopted) {
        return;
    }
    const bool greeting = !adopted->handshake->hasStated();
    const auto statement = adopted->handshake->statement(*statedPanel_);
    if (!statement) {
        return;
    }
    if (!sendStatement(*statement, connection)) {
        return;
    }
    pictures_.restateFrameLimit(connection);
    pictures_.admitTiles(connection);
    if (greeting) {
        mailbox_->yield(I::GreetingStated{connection});
    }
}

asio::awaitable<void> DisplaySession::restateFacts() {
    for (const auto& id : connectionIDs()) {
        stateFacts(id);
    }
    co_return;
}

asio::awaitable<void> DisplaySession::greetingStated(const ConnectionID& connection) {
    // This machine's standing facts, in this order; no other input is taken meanwhile. The two
    // that come from a port are asked as the stage is: an end that arrives while a port takes its
    // time is acted on at once, and its connection is then told nothing more.
    std::optional<ConsoleState> console;
    if (const auto power = environment_.power) {
        std::function<asio::awaitable<ConsoleState>()> ask = [power] { return power->consoleState(); };
        console = co_await fromOutside(std::move(ask));
    }
    facts_.tellLock(connection, console);
    facts_.tellBrightness(connection);
    devices_.tellSound(connection);
    devices_.tellMicrophone(connection);
    devices_.tellCamera(connection);
    files_.tellFiles(connection);
    facts_.tellAway(connection);
    if (facts_.wantsWakeAddresses(connection)) {
        std::function<asio::awaitable<std::vector<HardwareAddress>>()> ask = [reception = environment_.wakeReception] {
            return reception->wakeAddresses();
        };
        if (const auto addresses = co_await fromOutside(std::move(ask))) {
            facts_.tellWakeAddresses(*addresses, connection);
        }
    }
    facts_.tellPlacement(connection);
}

void DisplaySession::requestComputerWake() {
    const auto live = state_.liveConnection();
    const auto* adopted = live ? find(*live) : nullptr;
    if (!adopted || !adopted->handshake->shares().secureScreen) {
        return;
    }
    log().info(LogCategory::displaySession,
               "asking Computer " + computer_.uuidString() + " to wake its screens on " + live->uuidString());
    send(wire::WakeRequest{}, *live);
}

bool DisplaySession::hasPicture(const ConnectionID& connection) const {
    return connections_.contains(connection) && pictures_.hasPicture(connection);
}

} // namespace ov
