#include "TestComputerPower.h"

#include "ControlTalk.h"
#include "wire/control/PowerRequest.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/WakeAddresses.h"
#include "wire/control/WakeDatagrams.h"
#include "wire/framing/MessageKind.h"

#include <fmt/format.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace ov::testcomputer {

namespace {

/// Reads and prints what the display sends for `seconds`.
void listen(ControlTalk& talk, PowerTold& told, int seconds) {
    const auto until = ControlTalk::Clock::now() + std::chrono::seconds(seconds);
    while (const auto message = talk.next(until)) {
        told.print(*message, true);
    }
}

/// One datagram to `host` at `port` over UDP; false after saying why it did not go.
bool sendDatagram(const std::string& host, std::uint16_t port, const std::vector<std::uint8_t>& datagram) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int failed = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0) {
        fmt::print("the wake call cannot go to {}: {}\n", host, ::gai_strerror(failed));
        return false;
    }
    const int socket = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool sent = socket >= 0 && ::sendto(socket, datagram.data(), datagram.size(), 0, found->ai_addr,
                                              found->ai_addrlen) == static_cast<ssize_t>(datagram.size());
    if (socket >= 0) {
        ::close(socket);
    }
    ::freeaddrinfo(found);
    if (!sent) {
        fmt::print("the wake call to {} port {} was not sent\n", host, port);
    }
    return sent;
}

} // namespace

void PowerTold::print(const wire::DecodedControlMessage& message, bool everyKind) {
    if (const auto* wake = message.message.as<wire::WakeAddresses>()) {
        std::string addresses;
        for (const auto& address : wake->addresses) {
            addresses += (addresses.empty() ? "" : ", ") + address;
        }
        wakePort_ = wake->wakePort;
        fmt::print("the display's wake addresses: {}; wake port {}\n", addresses.empty() ? "none" : addresses,
                   wake->wakePort ? std::to_string(*wake->wakePort) : std::string("none"));
    } else if (everyKind) {
        fmt::print("received {}\n", wire::toToken(message.message.kind()));
    }
}

int runPower(const PowerPlan& plan, ControlTalk& talk, PowerTold& told, const std::string& host, const Uuid& computer) {
    if (plan.askSleepSeconds <= 0) {
        return 0;
    }
    auto& connection = talk.connection();
    if (plan.wakesBeforeSleep) {
        connection.sendControl(wire::ControlMessage(wire::WakeNotice{}));
        connection.sendControl(wire::ControlMessage(wire::SleepNotice{}));
        connection.sendControl(wire::ControlMessage(wire::WakeNotice{}));
        fmt::print("said this computer is awake, asleep and awake again\n");
    }
    connection.sendControl(wire::ControlMessage(wire::PowerRequest{wire::WirePowerCause::sleep}));
    connection.sendControl(wire::ControlMessage(wire::SleepNotice{wire::WireSleepReason::displaySleep}));
    fmt::print("asked the display to sleep its screens and said this computer's screens sleep\n");
    listen(talk, told, plan.askSleepSeconds);
    if (plan.wakeCallSeconds <= 0) {
        return 0;
    }
    if (!told.wakePort()) {
        fmt::print("the display stated no wake port: no wake call can go\n");
        return 1;
    }
    if (!sendDatagram(host, *told.wakePort(), wire::WakeCall{computer}.datagram())) {
        return 1;
    }
    fmt::print("sent a wake call to port {}\n", *told.wakePort());
    connection.sendControl(wire::ControlMessage(wire::WakeNotice{}));
    listen(talk, told, plan.wakeCallSeconds);
    return 0;
}

} // namespace ov::testcomputer
