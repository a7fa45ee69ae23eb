/*
 * Opens UDP sockets for wake calls, IPv6 and IPv4 on the same port, and publishes the payload of
 * each accepted datagram. openPort() runs open() once; that tries the kept port, then ports the
 * kernel chooses, and hands the sockets to a Reader. From then on the Reader goes round on its
 * strand: wait for readability, drain, wait again, until the listener's destructor posts a close.
 * The mutex covers only the opening; the receive buffer and the closed flag need no lock because
 * they are used on the strand alone.
 */
#include "platform/network/WakeCallListener.h"

#include "core/logging/LogSink.h"
#include "platform/network/WakeCallDatagram.h"
#include "platform/store/JsonDocumentFile.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace ov {

namespace {

/// A socket descriptor closed when dropped, unless handed on.
struct OwnedSocket {
    int fd = -1;
    OwnedSocket() = default;
    explicit OwnedSocket(int descriptor) : fd(descriptor) {}
    // The source is left with -1, so exactly one object closes the descriptor. Declaring the moves
    // also rules out copies, which would close it twice.
    OwnedSocket(OwnedSocket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~OwnedSocket() { reset(); }
    void reset() noexcept {
        // Zero is a valid descriptor; only negative values mean that there is none.
        if (fd >= 0) {
            ::close(std::exchange(fd, -1));
        }
    }
    int release() noexcept { return std::exchange(fd, -1); }
};

bool setOption(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value) == 0;
}

// Has to be called straight after the failed call, before another system call can change errno.
std::error_code lastError() { return {errno, std::system_category()}; }

/// Why an IPv6 socket could not be had: the system's error, and whether it came from setting the
/// socket's options (which a system may refuse on every IPv6 socket, as on one made already bound).
struct IPv6Failure {
    std::error_code error;
    bool options = false;
};

// Opens, sets the options, then binds; port 0 lets the kernel choose. Each error is taken while
// the return value is built, before the OwnedSocket closes the descriptor on the way out. Only a
// refused option sets the options flag, which tryIPv6() uses to tell it from a refused port.
std::expected<OwnedSocket, IPv6Failure> ipv6Socket(const SocketOpener& openSocket, std::uint16_t port) {
    const auto opened = openSocket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (!opened) {
        return std::unexpected(IPv6Failure{opened.error()});
    }
    OwnedSocket socket(*opened);
    // Without IPV6_V6ONLY the IPv6 socket could also claim the port for IPv4, and the separate
    // IPv4 socket could not bind to it. IPV6_RECVPKTINFO makes the kernel attach the arrival
    // interface to each datagram.
    if (!setOption(socket.fd, IPPROTO_IPV6, IPV6_V6ONLY, 1) ||
        !setOption(socket.fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1)) {
        return std::unexpected(IPv6Failure{lastError(), true});
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_any;
    if (bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected(IPv6Failure{lastError()});
    }
    return socket;
}

std::expected<OwnedSocket, std::error_code> ipv4Socket(const SocketOpener& openSocket, std::uint16_t port) {
    const auto opened = openSocket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    OwnedSocket socket(*opened);
    // Asks for the arrival interface with every datagram, as IPV6_RECVPKTINFO does for IPv6.
    if (!setOption(socket.fd, IPPROTO_IP, IP_PKTINFO, 1)) {
        return std::unexpected(lastError());
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected(lastError());
    }
    return socket;
}

// Tells which port the kernel chose after a bind to port 0.
std::optional<std::uint16_t> boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::nullopt;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    return std::nullopt;
}

/// The IPv6 socket's outcome: the socket, or none, because this machine has no IPv6 (`missing`),
/// or its IPv6 sockets refuse the options a wake call's socket needs (`refusedOptions`, the
/// system's error), or because the port was refused. Either of the first two keeps the listener
/// on IPv4 alone, as the display's listener does.
struct IPv6Attempt {
    OwnedSocket socket;
    // Also true when the options were refused, so this flag alone tells open() whether IPv4 may
    // stand alone.
    bool missing = false;
    std::optional<std::error_code> refusedOptions;
};

IPv6Attempt tryIPv6(const SocketOpener& openSocket, std::uint16_t port) {
    auto socket = ipv6Socket(openSocket, port);
    if (socket) {
        return {std::move(*socket)};
    }
    if (socket.error().options) {
        return {OwnedSocket(), true, socket.error().error};
    }
    // Any other error, such as a port in use, leaves missing false, so the caller may try a
    // different port.
    return {OwnedSocket(), saysIPv6IsMissing(socket.error().error)};
}

} // namespace

/// Both sockets on one strand; the wait handlers hold the reader, so it lives until they end.
struct WakeCallListener::Reader : std::enable_shared_from_this<Reader> {
    Reader(asio::any_io_executor executor, std::vector<int> descriptors, std::shared_ptr<WakeCallSources> sources,
           Broadcast<std::vector<std::uint8_t>> calls)
        : strand(asio::make_strand(executor)), sources(std::move(sources)), calls(std::move(calls)) {
        // The descriptors become the Reader's here and are closed with it. Built on the strand,
        // their handlers run one at a time.
        for (const int descriptor : descriptors) {
            sockets.emplace_back(strand, descriptor);
        }
    }

    // Kept out of the constructor because wait() calls shared_from_this(), which needs a
    // shared_ptr that already owns the Reader.
    void waitAll() {
        for (std::size_t which = 0; which < sockets.size(); ++which) {
            wait(which);
        }
    }

    // Waits only for readability and fires once, so drain() has to ask again. On an error, such as
    // the abort that close() causes, no new wait is made; the handler's hold on the Reader ends
    // there.
    void wait(std::size_t which) {
        sockets[which].async_wait(asio::posix::stream_descriptor::wait_read,
                                  [self = shared_from_this(), which](const std::error_code& error) {
                                      if (!error) {
                                          self->drain(which);
                                      }
                                  });
    }

    void drain(std::size_t which) {
        // A handler may already be queued without an error when close() runs; this keeps it from
        // using a closed descriptor.
        if (closed) {
            return;
        }
        // The cap lets the other socket and a posted close have their turn during a flood. With
        // 100 datagrams waiting, 64 are taken now and the rest stay with the kernel until the next
        // wait. An empty datagram also ends the round.
        for (int count = 0; count < 64; ++count) {
            const auto datagram = WakeCallDatagram::receive(sockets[which].native_handle(), buffer);
            if (!datagram) {
                break;
            }
            if (sources->accepts(datagram->sender, datagram->arrival)) {
                // The payload is copied because the view points into buffer, which the next
                // receive on either socket overwrites.
                calls.publish(std::vector<std::uint8_t>(datagram->bytes.begin(), datagram->bytes.end()));
            }
        }
        wait(which);
    }

    // Must run on the strand, or it could close a descriptor that drain() is reading. Pending
    // waits then end with an error and let go of the Reader.
    void close() {
        closed = true;
        for (auto& socket : sockets) {
            std::error_code ignored;
            socket.close(ignored);
        }
    }

    asio::strand<asio::any_io_executor> strand;
    /// IPv6's and IPv4's, or IPv4's alone on a machine without IPv6.
    std::vector<asio::posix::stream_descriptor> sockets;
    std::shared_ptr<WakeCallSources> sources;
    Broadcast<std::vector<std::uint8_t>> calls;
    std::array<std::uint8_t, largestCall> buffer{};
    bool closed = false;
};

// Opens nothing yet: the sockets come with the first openPort(). An empty openSocket is replaced
// by openSystemSocket.
WakeCallListener::WakeCallListener(asio::any_io_executor executor, std::shared_ptr<JsonDocumentFile> defaults,
                                   std::shared_ptr<WakeCallSources> sources, LogSink& log, SocketOpener openSocket)
    : executor_(std::move(executor)), defaults_(std::move(defaults)), sources_(std::move(sources)), log_(log),
      openSocket_(openSocket ? std::move(openSocket) : SocketOpener(openSystemSocket)),
      calls_(BroadcastReplay::nothing(), StreamBuffering::bufferingNewest(64)) {}

WakeCallListener::~WakeCallListener() {
    // Posted rather than called, to stay in order with the handlers; the lambda holds the Reader
    // until the close has run. The destructor does not wait for it.
    if (reader_) {
        asio::post(reader_->strand, [reader = reader_] { reader->close(); });
    }
}

// Returns 0 for no usable port, which open() takes as nothing to try.
std::uint16_t WakeCallListener::keptPort(JsonDocumentFile& defaults) {
    const auto stored = defaults.object(keptPortKey);
    if (!stored || !stored->is_number_integer()) {
        return 0;
    }
    // Read as 64 bits and checked before narrowing: cast directly, 65537 would turn into port 1.
    const auto value = stored->get<std::int64_t>();
    return value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

std::optional<std::uint16_t> WakeCallListener::openPort() {
    const std::lock_guard lock(mutex_);
    if (!tried_) {
        // Set before the attempt, so a failure is remembered as well: later calls return the same
        // empty result without trying again.
        tried_ = true;
        std::optional<std::error_code> refusedOptions;
        port_ = open(refusedOptions);
        if (refusedOptions) {
            log_.warning(LogCategory::power, fmt::format("IPv6 sockets refuse the options wake calls need on this "
                                                         "machine (POSIX {}: {}); wake calls are heard on IPv4 alone",
                                                         refusedOptions->value(), refusedOptions->message()));
        }
        // A port implies a reader_, since open() sets it just before returning one. Reading the
        // size off the strand works because the Reader never adds or removes sockets after
        // construction.
        if (port_ && reader_->sockets.size() == 1) {
            log_.info(LogCategory::power,
                      "listening for wake calls on UDP port " + std::to_string(*port_) + " of IPv4 alone");
        } else if (port_) {
            log_.info(LogCategory::power, "listening for wake calls on UDP port " + std::to_string(*port_));
        } else {
            log_.warning(LogCategory::power, "wake calls cannot be heard: no UDP port could be opened");
        }
    }
    return port_;
}

// Succeeds with both families on one port, or with IPv4 alone when noIPv6 is set; a lone IPv6
// socket is never enough. The sockets stay in OwnedSocket until the end, so every early return
// closes what was opened.
std::optional<std::uint16_t> WakeCallListener::open(std::optional<std::error_code>& refusedOptions) {
    const std::uint16_t kept = defaults_ ? keptPort(*defaults_) : 0;
    OwnedSocket ipv6;
    OwnedSocket ipv4;
    std::optional<std::uint16_t> port;
    // Found once: a kernel without IPv6, or whose IPv6 sockets refuse the options, refuses them on
    // every port, so the wake listener keeps to IPv4.
    bool noIPv6 = false;
    if (kept != 0) {
        auto attempt = tryIPv6(openSocket_, kept);
        noIPv6 = attempt.missing;
        refusedOptions = attempt.refusedOptions;
        ipv6 = std::move(attempt.socket);
        // IPv4 is tried only if IPv6 got the port or cannot be had at all; otherwise the kept port
        // is already lost.
        if (ipv6.fd >= 0 || noIPv6) {
            if (auto socket = ipv4Socket(openSocket_, kept)) {
                ipv4 = std::move(*socket);
            }
        }
        if (ipv4.fd >= 0 && (ipv6.fd >= 0 || noIPv6)) {
            port = kept;
        }
    }
    // The kernel picks a port for IPv6, and IPv4 must then get the same one. If IPv6 is given
    // 50123 and IPv4 is refused it, both are dropped and the next round starts with a new port.
    // After five such rounds the result is empty.
    for (int attempt = 0; !port && attempt < 5; ++attempt) {
        OwnedSocket first;
        // Skipped once IPv6 is ruled out, which also keeps the refusedOptions found with the kept
        // port.
        if (!noIPv6) {
            auto tried = tryIPv6(openSocket_, 0);
            noIPv6 = tried.missing;
            refusedOptions = tried.refusedOptions;
            first = std::move(tried.socket);
            // With port 0 no particular port was asked for, so another round is not expected to
            // help.
            if (first.fd < 0 && !noIPv6) {
                return std::nullopt;
            }
        }
        if (noIPv6) {
            // IPv4 alone: its own fresh port.
            auto socket = ipv4Socket(openSocket_, 0);
            const auto chosen = socket ? boundPort(socket->fd) : std::nullopt;
            if (!chosen) {
                return std::nullopt;
            }
            ipv4 = std::move(*socket);
            port = chosen;
        } else {
            const auto chosen = boundPort(first.fd);
            if (!chosen) {
                return std::nullopt;
            }
            auto fresh4 = ipv4Socket(openSocket_, *chosen);
            if (!fresh4) {
                // Leaving the round destroys first, which closes the IPv6 socket and frees its
                // port.
                continue;
            }
            ipv6 = std::move(first);
            ipv4 = std::move(*fresh4);
            port = chosen;
        }
        // Stored so that the next start tries this port first. The outcome goes to the log and
        // does not change the port returned.
        if (defaults_ && *port != kept) {
            defaults_->setObject(std::string(keptPortKey), *port).log(log_);
        }
    }
    if (!port) {
        return std::nullopt;
    }
    // release() hands the descriptors over, so the OwnedSockets no longer close them. IPv6 goes
    // first when there is one; a single entry means IPv4 alone, which openPort() relies on for its
    // message.
    std::vector<int> descriptors;
    if (ipv6.fd >= 0) {
        descriptors.push_back(ipv6.release());
    }
    descriptors.push_back(ipv4.release());
    reader_ = std::make_shared<Reader>(executor_, std::move(descriptors), sources_, calls_);
    // Starts the waits on the strand, so they cannot overlap with a close posted later.
    asio::post(reader_->strand, [reader = reader_] { reader->waitAll(); });
    return port;
}

} // namespace ov
