#include "platform/network/WakeCallListener.h"

#include "core/logging/LogSink.h"
#include "platform/network/WakeCallDatagram.h"
#include "platform/store/JsonDocumentFile.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace ov {

namespace {

/// A socket descriptor closed when dropped, unless handed on.
struct OwnedSocket {
    int fd = -1;
    OwnedSocket() = default;
    explicit OwnedSocket(int descriptor) : fd(descriptor) {}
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
        if (fd >= 0) {
            ::close(std::exchange(fd, -1));
        }
    }
    int release() noexcept { return std::exchange(fd, -1); }
};

bool setOption(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value) == 0;
}

OwnedSocket ipv6Socket(std::uint16_t port) {
    OwnedSocket socket(::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
    if (socket.fd < 0 || !setOption(socket.fd, IPPROTO_IPV6, IPV6_V6ONLY, 1) ||
        !setOption(socket.fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1)) {
        return {};
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_any;
    if (bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return socket;
}

OwnedSocket ipv4Socket(std::uint16_t port) {
    OwnedSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
    if (socket.fd < 0 || !setOption(socket.fd, IPPROTO_IP, IP_PKTINFO, 1)) {
        return {};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return socket;
}

std::optional<std::uint16_t> boundPort(int fd) {
    sockaddr_in6 address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin6_family != AF_INET6) {
        return std::nullopt;
    }
    return ntohs(address.sin6_port);
}

} // namespace

/// Both sockets on one strand; the wait handlers hold the reader, so it lives until they end.
struct WakeCallListener::Reader : std::enable_shared_from_this<Reader> {
    Reader(asio::any_io_executor executor, int ipv6, int ipv4, std::shared_ptr<WakeCallSources> sources,
           Broadcast<std::vector<std::uint8_t>> calls)
        : strand(asio::make_strand(executor)), sockets{asio::posix::stream_descriptor(strand, ipv6),
                                                        asio::posix::stream_descriptor(strand, ipv4)},
          sources(std::move(sources)), calls(std::move(calls)) {}

    void wait(std::size_t which) {
        sockets[which].async_wait(asio::posix::stream_descriptor::wait_read,
                                  [self = shared_from_this(), which](const std::error_code& error) {
                                      if (!error) {
                                          self->drain(which);
                                      }
                                  });
    }

    void drain(std::size_t which) {
        if (closed) {
            return;
        }
        for (int count = 0; count < 64; ++count) {
            const auto datagram = WakeCallDatagram::receive(sockets[which].native_handle(), buffer);
            if (!datagram) {
                break;
            }
            if (sources->accepts(datagram->sender, datagram->arrival)) {
                calls.publish(std::vector<std::uint8_t>(datagram->bytes.begin(), datagram->bytes.end()));
            }
        }
        wait(which);
    }

    void close() {
        closed = true;
        for (auto& socket : sockets) {
            std::error_code ignored;
            socket.close(ignored);
        }
    }

    asio::strand<asio::any_io_executor> strand;
    std::array<asio::posix::stream_descriptor, 2> sockets;
    std::shared_ptr<WakeCallSources> sources;
    Broadcast<std::vector<std::uint8_t>> calls;
    std::array<std::uint8_t, largestCall> buffer{};
    bool closed = false;
};

WakeCallListener::WakeCallListener(asio::any_io_executor executor, std::shared_ptr<JsonDocumentFile> defaults,
                                   std::shared_ptr<WakeCallSources> sources, LogSink& log)
    : executor_(std::move(executor)), defaults_(std::move(defaults)), sources_(std::move(sources)), log_(log),
      calls_(BroadcastReplay::nothing(), StreamBuffering::bufferingNewest(64)) {}

WakeCallListener::~WakeCallListener() {
    if (reader_) {
        asio::post(reader_->strand, [reader = reader_] { reader->close(); });
    }
}

std::uint16_t WakeCallListener::keptPort(JsonDocumentFile& defaults) {
    const auto stored = defaults.object(keptPortKey);
    if (!stored || !stored->is_number_integer()) {
        return 0;
    }
    const auto value = stored->get<std::int64_t>();
    return value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

std::optional<std::uint16_t> WakeCallListener::openPort() {
    const std::lock_guard lock(mutex_);
    if (!tried_) {
        tried_ = true;
        port_ = open();
        if (port_) {
            log_.info(LogCategory::power, "listening for wake calls on UDP port " + std::to_string(*port_));
        } else {
            log_.warning(LogCategory::power, "wake calls cannot be heard: no UDP port could be opened");
        }
    }
    return port_;
}

std::optional<std::uint16_t> WakeCallListener::open() {
    const std::uint16_t kept = defaults_ ? keptPort(*defaults_) : 0;
    OwnedSocket ipv6;
    OwnedSocket ipv4;
    std::optional<std::uint16_t> port;
    if (kept != 0) {
        ipv6 = ipv6Socket(kept);
        if (ipv6.fd >= 0) {
            ipv4 = ipv4Socket(kept);
        }
        if (ipv6.fd >= 0 && ipv4.fd >= 0) {
            port = kept;
        }
    }
    for (int attempt = 0; !port && attempt < 5; ++attempt) {
        OwnedSocket fresh6 = ipv6Socket(0);
        const auto chosen = fresh6.fd >= 0 ? boundPort(fresh6.fd) : std::nullopt;
        if (!chosen) {
            return std::nullopt;
        }
        OwnedSocket fresh4 = ipv4Socket(*chosen);
        if (fresh4.fd < 0) {
            continue;
        }
        ipv6 = std::move(fresh6);
        ipv4 = std::move(fresh4);
        port = chosen;
        if (defaults_ && *chosen != kept) {
            defaults_->setObject(std::string(keptPortKey), *chosen).log(log_);
        }
    }
    if (!port) {
        return std::nullopt;
    }
    reader_ = std::make_shared<Reader>(executor_, ipv6.release(), ipv4.release(), sources_, calls_);
    asio::post(reader_->strand, [reader = reader_] {
        reader->wait(0);
        reader->wait(1);
    });
    return port;
}

} // namespace ov
