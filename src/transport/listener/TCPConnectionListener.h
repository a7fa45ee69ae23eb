#pragma once

#include "core/concurrency/ClockService.h"
#include "core/concurrency/LockedValue.h"
#include "core/concurrency/Task.h"
#include "core/session/UnprovenConnectionBackoff.h"
#include "ports/channel/SocketOpener.h"
#include "ports/listener/ConnectionListener.h"
#include "transport/admission/Newcomer.h"
#include "transport/admission/ProvenConnectionRouter.h"
#include "transport/admission/SealedAdmission.h"
#include "transport/admission/SessionTable.h"
#include "transport/listener/UnprovenConnectionTable.h"

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace ov {

class IncomingConnectionTally;
class LogSink;

/// The display's TCP server. Keeps listening through failures by relaunching itself one second
/// after each (a start that fails as the last one did is counted, not said again), gives every
/// accepted connection its own strand and 5 s to prove itself, refuses addresses that keep failing
/// to (the address alone, never its network), shares the room for unproven connections fairly among sources
/// (see `UnprovenConnectionTable`), and hands proven connections to the router; a new session's
/// peer connection is announced as `accepted`. Each turn takes every connection the system has
/// queued (up to `acceptsPerTurn`) and decides for all of them before building any, so a flood is
/// taken as fast as it comes and what the room would not keep costs no more than its accept.
/// Every decision is taken under one lock; nothing is called out while it is held. Launches carry
/// a generation, so reports, timers and connections of an older launch change nothing.
/// On any address it listens on one IPv6 socket that takes IPv4 as well; where the machine has no
/// IPv6 (the family refused, no IPv6 address to bind) or refuses IPv4 on an IPv6 socket, it listens
/// on IPv4's any address instead, says so once in the log, and keeps to IPv4 for its life.
class TCPConnectionListener final : public ConnectionListener, public std::enable_shared_from_this<TCPConnectionListener> {
public:
    static constexpr TimeSpan restartDelay = TimeSpan::seconds(1);
    /// A start that fails as the one before did is only counted; the count and the failure are
    /// said again when the failure changes or ends, or when it was said this long ago.
    static constexpr TimeSpan failureReminder = TimeSpan::minutes(std::int64_t{10});
    /// The most connections one turn of the accept loop takes from the system's queue before other
    /// work runs. Four rooms of unproven connections: a flood queued faster than connections are
    /// read is taken a few hundred at a time, and the room chooses among them before any is built,
    /// so the ones it would not keep cost only their accept and a computer queued behind the flood
    /// waits for a few turns, not for the whole queue; a turn of that many takes a few milliseconds.
    static constexpr std::size_t acceptsPerTurn = 4 * UnprovenConnectionTable::Limits::standardTotal;

    struct Options {
        /// The address to listen on; any address (both families, or IPv4 alone where the machine
        /// has no IPv6) by default.
        asio::ip::address bindAddress = asio::ip::address_v6::any();
        /// Where the listening sockets come from.
        SocketOpener openSocket = openSystemSocket;
        DataConnectionMakers makers;
        /// When every sealed connection replaces its keys; the standard usage limits unless a test
        /// needs to reach them.
        KeyUpdateLimits keyUpdateLimits = KeyUpdateLimits::standard();
        /// How many accepted connections may be unproven at once, in all and from one source; a
        /// flood of connections from many addresses then cannot exhaust memory or descriptors.
        UnprovenConnectionTable::Limits unproven = UnprovenConnectionTable::Limits::standard();
        /// How many sessions this display serves at once; control connections beyond are refused.
        std::size_t maximumSessions = SessionTable::standardMaximumSessions;
    };

    static std::shared_ptr<TCPConnectionListener> make(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                                       std::shared_ptr<LogSink> log, Options options);
    static std::shared_ptr<TCPConnectionListener> make(asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                                                       std::shared_ptr<LogSink> log) {
        return make(std::move(executor), std::move(clock), std::move(log), Options{});
    }
    ~TCPConnectionListener() override;

    asio::awaitable<ListeningPort> start(ListeningPortChoice choice) override;
    void setSecurity(const ListenerSecurity& security) override;
    AsyncQueue<ListenerEvent>& events() override { return events_; }
    asio::awaitable<void> checkHealth() override;
    asio::awaitable<void> stop() override;

    /// The live sessions, for those that look into the listener (tests, diagnostics).
    const std::shared_ptr<SessionTable>& sessions() const noexcept { return router_.sessions(); }
    /// How many accepted connections are still to prove themselves (tests, diagnostics).
    std::size_t unprovenCount() const;
    bool takesIPv6() const noexcept override { return !ipv4Alone_.load(); }

    struct Private;
    TCPConnectionListener(Private, asio::any_io_executor executor, std::shared_ptr<ClockService> clock,
                          std::shared_ptr<LogSink> log, Options options);

    /// What the back-off refuses: one remote address (an IPv4 address written in IPv6 form as that
    /// IPv4 address, a link-local one on the interface it came in on), never its network.
    struct RemoteAddress {
        ConnectionSource source;
        PeerIPAddress address;
        /// None for a channel whose remote address is unknown.
        static std::optional<RemoteAddress> of(const ByteChannel& channel);
        static std::optional<RemoteAddress> of(const std::optional<PeerIPAddress>& address,
                                               const std::optional<ConnectionSource>& source);
        bool operator==(const RemoteAddress&) const noexcept = default;
    };

private:
    using StartResult = std::variant<ListeningPort, ListenerFailure>;
    using PendingStart = AsyncQueue<StartResult>::Feeder;
    struct Platform;

    /// Starts that failed in one way in a row: the line said for the first, and how many came after.
    struct FailureRun {
        std::string line;
        MonotonicInstant saidAt;
        std::int64_t repeats = 0;
    };

    struct State {
        std::optional<ListeningPortChoice> choice;
        /// Shared with its accept loop's pending accept and with the close posted when it is torn down.
        std::shared_ptr<Platform> listener;
        std::int64_t generation = 0;
        std::optional<PendingStart> pendingStart;
        Task<void> restart;
        bool isInterrupted = false;
        std::optional<ListeningPort> assignedPort;
        bool isRebinding = false;
        std::optional<std::int64_t> readyGeneration;
        UnprovenConnectionTable newcomers;
        UnprovenConnectionBackoff<RemoteAddress> backOff;
        SealedAdmission admission = SealedAdmission::plain();
        std::optional<FailureRun> startFailures;
    };

    void launch(ListeningPortChoice choice, std::optional<PendingStart> completion);
    /// Opens, binds and listens on `port` of the bind address (0: one the system chooses), on
    /// IPv4's any address where the machine cannot listen on IPv6's.
    std::error_code listenOn(Platform& platform, std::uint16_t port);
    /// The same on one address; `refusesIPv4` tells that an IPv6 socket would not take IPv4 too.
    std::error_code listenOn(Platform& platform, const asio::ip::tcp::endpoint& endpoint, bool& refusesIPv4) const;
    void acceptLoop(std::shared_ptr<Platform> platform, std::int64_t generation);
    void becameReady(std::int64_t generation, std::optional<std::uint16_t> port);
    void failed(std::int64_t generation, std::optional<std::error_code> error);
    void scheduleRestart(std::int64_t generation);
    /// Says that a start failed, unless it is the same failure as the last start's (then counted).
    void sayStartFailed(const std::string& line);
    /// The starts that failed in a row are over (the listener listens, or stopped): their count is said.
    void endStartFailures();
    /// A connection taken from the system's queue, not yet built into a channel.
    struct Accepted {
        int descriptor = -1;
        asio::ip::tcp protocol = asio::ip::tcp::v6();
        std::optional<PeerIPAddress> address;
        std::optional<ConnectionSource> source;
        enum class Fate { refused, kept, displaced } fate = Fate::refused;
        UnprovenConnectionTable::Place place = 0;
    };
    /// `remote`: none when the system did not say where the connection comes from.
    static Accepted acceptedOf(int descriptor, asio::ip::tcp protocol, const std::optional<asio::ip::tcp::endpoint>& remote);
    /// Decides for every connection of one turn under one lock (the back-off, then the room), closes
    /// the ones refused or given way at once, and builds and starts the rest.
    void admit(std::vector<Accepted>& turn, std::int64_t generation);
    void settle(const std::shared_ptr<Newcomer>& newcomer, Newcomer::Outcome outcome);
    static void tearDown(const std::shared_ptr<Platform>& platform);
    /// Whether this call settled it (the first settlement wins; a later one only closes the channel).
    static bool settleSilently(const std::shared_ptr<Newcomer>& newcomer);

    asio::any_io_executor executor_;
    asio::strand<asio::any_io_executor> queue_;
    AsyncQueue<ListenerEvent> events_;
    std::shared_ptr<ClockService> clock_;
    std::shared_ptr<LogSink> log_;
    ProvenConnectionRouter router_;
    /// This listener's alone; shared only so that its scheduled summary holds it weakly.
    std::shared_ptr<IncomingConnectionTally> tally_;
    asio::ip::address bindAddress_;
    SocketOpener openSocket_;
    /// Set once this machine was found unable to listen on IPv6's any address.
    std::atomic<bool> ipv4Alone_{false};
    KeyUpdateLimits keyUpdateLimits_;
    LockedValue<State> state_;
};

/// How the listener reads the system's answers.
struct ListenerSystemAnswers {
    /// `portInUse(port)` for "address in use" on a fixed choice; `failed` otherwise.
    static ListenerFailure failure(const std::optional<std::error_code>& error, const ListeningPortChoice& choice);
    /// "no error from the system", or the error's code text and the system's description.
    static std::string describe(const std::optional<std::error_code>& error);
};

} // namespace ov
