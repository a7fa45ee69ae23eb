// The whole way in: a computer on the other end of the link finds the display's listener through
// the daemons, resolves it and connects to it over the link.

#include "discovery/integration/support/AdvertiserOnDaemon.h"

#include "ports/listener/DisplayPeerConnection.h"
#include "transport/listener/TCPConnectionListener.h"
#include "wire/control/ClockProbes.h"
#include "wire/control/HealthBeat.h"

#include <fmt/format.h>

namespace ov::display_found_by_another_computer_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

// Adds a real listener to the daemon fixture. The listener runs on the base's runtime, so it is
// made after the base has set up and stopped before the base tears down.
class DisplayFoundByAnotherComputer : public sandbox::AdvertiserOnDaemon {
protected:
    void SetUp() override {
        AdvertiserOnDaemon::SetUp();
        // GTEST_SKIP leaves only the base's SetUp, so this one has to look for itself. Going on
        // would spawn work on a runtime that was not started.
        if (IsSkipped()) {
            return;
        }
        // As the display listens: every address of its own, on the port the system picks.
        listener = TCPConnectionListener::make(runtime.executor(), clock, log, TCPConnectionListener::Options{});
        auto future = asio::co_spawn(runtime.executor(), listener->start(ListeningPortChoice::automatic()),
                                     asio::use_future);
        // The wait is bounded because `get()` on its own would block for as long as the listener
        // fails to start.
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
        port = future.get();
    }
    void TearDown() override {
        // The listener is null after a skip. Stopping it needs the runtime's threads, which the
        // base's TearDown joins.
        if (listener) {
            run(listener->stop());
            listener.reset();
        }
        AdvertiserOnDaemon::TearDown();
    }

    // Blocks the test thread while the runtime waits on the queue. An empty result means either a
    // timeout, which is also recorded as a failure, or whatever the queue itself answers with no
    // value.
    template <class T>
    std::optional<T> next(AsyncQueue<T>& queue) {
        auto future = asio::co_spawn(runtime.executor(), queue.next(asio::use_awaitable), asio::use_future);
        if (future.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "nothing came within 30 s";
            return std::nullopt;
        }
        return future.get();
    }

    std::shared_ptr<TCPConnectionListener> listener;
    ListeningPort port;
};

TEST_F(DisplayFoundByAnotherComputer, TheTestComputerBrowsesResolvesAndConnectsOverTheLink) {
    run(advertiser->advertise(announcement("Studio Display", port.number())));
    ASSERT_TRUE(eventually([&] { return recorder.contains(AdvertisementStatus::registered("Studio Display")); }));

    // The test computer runs on the peer: its daemon, its address, its side of the link.
    sandbox::ChildProcess computer(sandbox::avahiTool(
        peer,
        {ORVANE_TEST_COMPUTER, "--browse", sandbox::serviceType, "--name", "Studio Display", "--wait", "20", "--count",
         "1"},
        std::string(sandbox::Layout::root) + "/test-computer.out"));

    // Events other than Accepted are passed over. Each round waits at most 30 s, and an empty
    // answer ends the test with the computer's output. Keeping the shared pointer holds on to the
    // connection after its event is gone.
    std::shared_ptr<DisplayPeerConnection> session;
    while (!session) {
        const auto event = next(listener->events());
        ASSERT_TRUE(event) << "the listener admitted nobody; the test computer said:\n" << computer.output();
        if (const auto* accepted = std::get_if<ListenerEvent::Accepted>(&event->value)) {
            session = accepted->connection;
        }
    }
    const auto received = next(session->events());
    ASSERT_TRUE(received);
    const auto* message = std::get_if<PeerConnectionEvent::Received>(&received->value);
    ASSERT_NE(message, nullptr);
    // The message must equal a beat whose fields are all at their defaults except the capture
    // rate, so this has to match what the test computer sends.
    wire::HealthBeat beat;
    beat.captureRate = 60;
    EXPECT_EQ(message->message.decoded.message, wire::ControlMessage(beat));
    // Gives the computer a message to receive; its output is checked for that at the end.
    session->send(wire::ControlMessage(wire::TimeProbe{17, 12345}));

    const auto ended = computer.waitFor(30s);
    ASSERT_TRUE(ended) << computer.output();
    // This is the raw wait status, not an exit code: exit code 1 would show as 256, and 0 means a
    // normal exit with code 0.
    EXPECT_EQ(*ended, 0) << computer.output();
    // Name, host, address and port must appear together. The port was picked by the system in
    // SetUp, so it can only have reached the computer through the announcement.
    EXPECT_NE(computer.output().find(fmt::format("found display \"Studio Display\" on {}.local at {} port {}",
                                                 display.hostName(), sandbox::Layout::displayAddress,
                                                 port.number())),
              std::string::npos)
        << computer.output();
    EXPECT_NE(computer.output().find("received message of kind"), std::string::npos) << computer.output();
}

} // namespace
} // namespace ov::display_found_by_another_computer_test
