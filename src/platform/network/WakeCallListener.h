#pragma once

#include "core/concurrency/Broadcast.h"
#include "ports/channel/SocketOpener.h"
#include "platform/network/WakeCallSources.h"

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace ov {

class JsonDocumentFile;
class LogSink;

/// Hears the wake calls computers send this display: one UDP port on both IPv6 and IPv4 (IPv4
/// alone where the machine has no IPv6, or its IPv6 sockets refuse the options they need), kept
/// across launches under "power.wakeCallPort" in the defaults, read on a strand of the executor.
///
/// Promises:
/// - `openPort` decides once for the life of the listener: the kept port when it can be opened on
///   both families (on IPv4, where IPv6 cannot be made at all), else a fresh one (at most 5
///   tries, stored when it differs); a failed attempt is never repeated. Concurrent callers wait
///   for the first one's outcome.
/// - Only datagrams that `WakeCallSources` accepts are published on `calls`, each at most
///   `largestCall` bytes (a longer one is cut there); others are dropped without a log line.
/// - A flood costs bounded work: the local links are read at most once every 3 seconds, refused
///   datagrams allocate nothing, each stream keeps only the newest 64 unread calls, and the strand
///   yields to other work after every 64 datagrams.
/// - Destroying the listener closes its sockets on the strand.
class WakeCallListener {
public:
    static constexpr std::size_t largestCall = 2048;
    static constexpr std::string_view keptPortKey = "power.wakeCallPort";

    /// `log` outlives the listener; `openSocket` makes its sockets.
    WakeCallListener(asio::any_io_executor executor, std::shared_ptr<JsonDocumentFile> defaults,
                     std::shared_ptr<WakeCallSources> sources, LogSink& log,
                     SocketOpener openSocket = openSystemSocket);
    ~WakeCallListener();
    WakeCallListener(const WakeCallListener&) = delete;
    WakeCallListener& operator=(const WakeCallListener&) = delete;

    /// The UDP port wake calls are heard on; none when no port could be opened.
    std::optional<std::uint16_t> openPort();
    /// The accepted calls' payloads; a new stream gets only later calls.
    Broadcast<std::vector<std::uint8_t>>& calls() noexcept { return calls_; }

    /// The kept port: 0 when none, or the stored value is not a number of 1 to 65535.
    static std::uint16_t keptPort(JsonDocumentFile& defaults);

private:
    struct Reader;
    /// `refusedOptions`: set to the system's error when IPv6 sockets refused their options.
    std::optional<std::uint16_t> open(std::optional<std::error_code>& refusedOptions);

    const asio::any_io_executor executor_;
    const std::shared_ptr<JsonDocumentFile> defaults_;
    /// Also kept by the reader, whose socket waits outlive the listener.
    const std::shared_ptr<WakeCallSources> sources_;
    LogSink& log_;
    const SocketOpener openSocket_;
    Broadcast<std::vector<std::uint8_t>> calls_;
    std::mutex mutex_;
    bool tried_ = false;
    std::optional<std::uint16_t> port_;
    std::shared_ptr<Reader> reader_;
};

} // namespace ov
