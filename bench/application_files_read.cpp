// A computer reading one large file of this machine over a sealed files connection on 127.0.0.1:
// the real file service (pieces of 256 KiB read on the idle-priority disk pool, one in flight per
// read), the sealed files connection and the POSIX file tree; the computer's side asks for 4 MiB
// at a time, receives on one thread and opens the records and counts the content on another.
//
// The figures are set against the machine's own limits measured in the same run: OpenSSL's
// AES-256-GCM sealing the same bytes in 256 KiB records on one thread, and a bare loop that preads
// 256 KiB pieces of the same file and sends them on a loopback socket to a thread that receives
// them. CPU a MiB is the display's (the process less the computer's thread); allocations are every
// malloc of the process while the read runs after its first 64 MiB, a 256 KiB piece at a time. The
// same run then asks 64 more times for one piece only: of the two counts, what each request costs
// (its decoding, opening the file, its answer) and what each piece costs apart. As the service
// keeps one piece of a read in flight, its rate is also set against sealing, reading and sending
// one after the other.
//
// The size is 1 GiB, or the first argument in MiB. Nothing here asserts a time.

#include "support/CallMeasure.h"
#include "support/MachineLoad.h"

#include "application/files/DisplayFileService.h"
#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/QuietLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "platform/files/IdleDiskPool.h"
#include "platform/files/PosixFileTree.h"
#include "transport/channel/TCPChannel.h"
#include "transport/files/TCPDisplayFilesConnection.h"
#include "transport/sealing/RecordOpener.h"
#include "transport/sealing/RecordSealer.h"
#include "transport/sealing/SealedChannel.h"
#include "wire/files/FileContent.h"
#include "wire/files/FilesMessage.h"
#include "wire/framing/MessageReader.h"

#include <asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t piece = 262'144;
constexpr std::uint32_t askLength = 4'194'304;
constexpr std::size_t mebibyte = 1024 * 1024;

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Figures {
    double seconds = 0;
    double cpuSeconds = 0;
    double allocationsPerPiece = 0;
    /// CPU seconds of the computer's thread (receiving and opening every record) while it read.
    double computerCpuSeconds = 0;
    /// Heap allocations a request of a single piece, all told.
    double allocationsPerSinglePiece = 0;
    bool completed = true;
};

double mibPerSecond(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / mebibyte / seconds; }

/// Two connected loopback TCP sockets: (sending, receiving).
std::pair<int, int> loopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return {server, client};
}

void sendAll(int socket, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const auto sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
}

/// OpenSSL's AES-256-GCM over `bytes` bytes in records of 256 KiB, one thread.
Figures sealFloor(std::uint64_t bytes) {
    std::vector<std::uint8_t> plain(piece, 0x5a);
    std::vector<std::uint8_t> sealed(piece + 16);
    const std::uint8_t key[32] = {1};
    std::uint8_t nonce[12] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nullptr);
    const auto start = Clock::now();
    const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (std::uint64_t done = 0; done < bytes; done += piece) {
        ++nonce[0];
        int n = 0;
        EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nonce);
        EVP_EncryptUpdate(context, sealed.data(), &n, plain.data(), static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(context, sealed.data() + n, &n);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + piece);
    }
    Figures figures;
    figures.cpuSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EVP_CIPHER_CTX_free(context);
    return figures;
}

/// pread of 256 KiB pieces and send on loopback, received by another thread.
Figures preadSendFloor(const fs::path& file, std::uint64_t bytes) {
    const auto [sending, receiving] = loopbackPair();
    std::thread receiver([receiving, bytes] {
        std::vector<std::uint8_t> buffer(piece);
        std::uint64_t got = 0;
        while (got < bytes) {
            const auto n = ::recv(receiving, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::uint64_t>(n);
        }
    });
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> buffer(piece);
    const auto start = Clock::now();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (std::uint64_t offset = 0; offset < bytes; offset += piece) {
        const auto n = ::pread(descriptor, buffer.data(), piece, static_cast<off_t>(offset));
        if (n <= 0) {
            break;
        }
        sendAll(sending, buffer.data(), static_cast<std::size_t>(n));
    }
    receiver.join();
    Figures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpuSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    ::close(descriptor);
    ::close(sending);
    ::close(receiving);
    return figures;
}

/// Receives a socket's bytes on a thread of its own into a ring of buffers made once, for another
/// thread to take in order: a computer with more than one core receives while it opens.
class ReceiveAside {
public:
    explicit ReceiveAside(int socket) : socket_(socket) {
        for (auto& slot : slots_) {
            slot.bytes.resize(mebibyte);
        }
        thread_ = std::thread([this] { run(); });
        pthread_getcpuclockid(thread_.native_handle(), &clock_);
    }
    ~ReceiveAside() {
        ::shutdown(socket_, SHUT_RD);
        thread_.join();
    }
    /// The next bytes received, none at the end; hand them back with `release` before the next.
    std::optional<std::span<const std::uint8_t>> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_ > 0 || ended_; });
        if (filled_ == 0) {
            return std::nullopt;
        }
        const auto& slot = slots_[taken_ % slots_.size()];
        return std::span<const std::uint8_t>(slot.bytes.data(), slot.count);
    }
    void release() {
        const std::lock_guard lock(mutex_);
        ++taken_;
        --filled_;
        changed_.notify_all();
    }
    double cpuSeconds() const { return ::cpuSeconds(clock_); }

private:
    struct Slot {
        std::vector<std::uint8_t> bytes;
        std::size_t count = 0;
    };
    void run() {
        for (std::uint64_t at = 0;; ++at) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return filled_ < slots_.size(); });
            }
            auto& slot = slots_[at % slots_.size()];
            const auto n = ::recv(socket_, slot.bytes.data(), slot.bytes.size(), 0);
            const std::lock_guard lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                return;
            }
            slot.count = static_cast<std::size_t>(n);
            ++filled_;
            changed_.notify_all();
        }
    }

    int socket_;
    std::array<Slot, 8> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;
    std::uint64_t taken_ = 0;
    bool ended_ = false;
    clockid_t clock_{};
    std::thread thread_;
};

/// The computer's side of a sealed files connection on a blocking socket.
class Computer {
public:
    explicit Computer(int socket)
        : socket_(socket), sealer_(keys(2), ov::KeyUpdateLimits::standard()), opener_(keys(1), ov::KeyUpdateLimits::standard()),
          reader_(ov::wire::WireRole::computer, ov::wire::MessageReader::Start::onChannel(ov::wire::ChannelKind::files())),
          buffer_(2 * mebibyte) {}

    /// From now on bytes are received on a thread of their own and opened on the caller's.
    void receiveAside() { aside_.emplace(socket_); }
    /// CPU seconds of the receiving thread, when there is one.
    double asideCpuSeconds() const { return aside_ ? aside_->cpuSeconds() : 0; }

    void send(const ov::wire::FilesMessage& message) {
        const auto record = sealer_.seal(message.encoded());
        sendAll(socket_, record.bytes.data(), record.bytes.size());
    }
    /// Reads until `done` says so; `done` sees each text message, content only counts.
    template <class Done>
    bool readUntil(Done done) {
        while (aside_) {
            const auto received = aside_->next();
            if (!received) {
                return false;
            }
            const bool finished = consume(*received, done);
            aside_->release();
            if (finished) {
                return true;
            }
        }
        for (;;) {
            const auto n = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) {
                return false;
            }
            if (consume(std::span(buffer_.data(), static_cast<std::size_t>(n)), done)) {
                return true;
            }
        }
    }

    /// Opens received bytes and reads their messages; whether `done` said so.
    template <class Done>
    bool consume(std::span<const std::uint8_t> received, Done done) {
        {
            bool finished = false;
            opener_.open(received, [&](std::span<const std::uint8_t> plain) {
                reader_.read(plain, [&](const ov::wire::MessageEvent& event) {
                    const auto* control = std::get_if<ov::wire::MessageEvent::Control>(&event.value);
                    if (!control) {
                        return;
                    }
                    if (control->kind == ov::wire::MessageKind::fileContent) {
                        content += control->body.size() - ov::wire::FileContentHeader::encodedLength;
                        return;
                    }
                    finished = finished || done(ov::wire::FilesMessage::decode(control->kind, control->body).message);
                });
            });
            return finished;
        }
    }

    std::uint64_t content = 0;

private:
    static ov::crypto::SymmetricKey keys(std::uint8_t fill) {
        ov::crypto::SymmetricKey key{};
        key.fill(fill);
        return key;
    }

    int socket_;
    ov::RecordSealer sealer_;
    ov::RecordOpener opener_;
    ov::wire::MessageReader reader_;
    std::vector<std::uint8_t> buffer_;
    std::optional<ReceiveAside> aside_;
};

/// Heap allocations a 256 KiB piece of the computer's own side alone: opening and reading the
/// records of content chunks as the display seals them, without any display in the process.
double computerAllocationsPerPiece() {
    ov::RecordSealer display([] {
        ov::crypto::SymmetricKey key{};
        key.fill(1);
        return key;
    }(), ov::KeyUpdateLimits::standard());
    Computer side(-1);
    std::vector<std::uint8_t> chunk(piece + ov::wire::FileContentHeader::messagePrefixLength, 0x33);
    const auto run = [&](std::uint64_t pieces) {
        std::uint64_t counted = 0;
        for (std::uint64_t i = 0; i < pieces; ++i) {
            ov::wire::FileContentHeader{11, i * piece}.writeMessagePrefix(chunk, piece);
            const auto record = display.seal(chunk);
            const auto before = ov::bench::allocations();
            side.consume(record.bytes, [](const ov::wire::FilesMessage&) { return false; });
            counted += ov::bench::allocations() - before;
        }
        return counted;
    };
    run(64);
    return static_cast<double>(run(256)) / 256.0;
}

Figures serviceRead(const fs::path& home, std::uint64_t bytes) {
    ov::IoRuntime runtime(2);
    runtime.start();
    auto log = std::make_shared<ov::QuietLogSink>();
    asio::ip::tcp::acceptor acceptor(runtime.executor(), {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = acceptor.local_endpoint().port();
    const int computerSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    std::promise<asio::ip::tcp::socket> accepted;
    acceptor.async_accept([&](std::error_code, asio::ip::tcp::socket socket) { accepted.set_value(std::move(socket)); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(computerSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int one = 1;
    ::setsockopt(computerSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto channel = ov::TCPChannel::make(accepted.get_future().get());

    ov::TrafficKeys keys;
    keys.sending.fill(1);
    keys.receiving.fill(2);
    auto connection = ov::TCPDisplayFilesConnection::make(
        channel, ov::wire::MessageReader(ov::wire::WireRole::display, ov::wire::MessageReader::Start::onChannel(ov::wire::ChannelKind::files())),
        std::make_shared<ov::SealedChannel>(keys), *ov::PeerIdentityKey::fromBytes(std::vector<std::uint8_t>(32, 3)),
        runtime.executor(), 262'144, log);
    auto tree = std::make_shared<ov::PosixFileTree>(*log, home);
    auto disk = std::make_shared<ov::IdleDiskPool>(4);
    auto service = ov::DisplayFileService::make(connection, tree, std::make_shared<ov::UptimeClock>(), disk, log, {}, {});
    connection->attach(service);
    service->allow(tree->volumes(false));

    Figures figures;
    std::thread computer([&] {
        Computer side(computerSocket);
        side.readUntil([](const ov::wire::FilesMessage& message) {
            return std::holds_alternative<ov::wire::FilesAccessState>(message.value);
        });
        using Request = ov::wire::FilesRequest;
        std::optional<ov::wire::FileItem> file;
        side.send(ov::wire::FilesMessage{Request{1, Request::List{{1, {}, 0}, std::nullopt}}});
        side.readUntil([&](const ov::wire::FilesMessage& message) {
            const auto* reply = std::get_if<ov::wire::FilesReply>(&message.value);
            if (reply && reply->items) {
                for (const auto& item : *reply->items) {
                    if (item.name == "big.bin") {
                        file = item;
                    }
                }
            }
            return reply != nullptr;
        });
        if (!file) {
            figures.completed = false;
            return;
        }
        side.receiveAside();
        const double computerCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) + side.asideCpuSeconds();
        const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = Clock::now();
        std::uint64_t steadyAllocations = 0;
        std::uint64_t steadyPieces = 0;
        std::uint32_t id = 10;
        for (std::uint64_t offset = 0; offset < bytes; offset += askLength) {
            const auto before = ov::bench::allocations();
            const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(askLength, bytes - offset));
            side.send(ov::wire::FilesMessage{Request{++id, Request::Read{{1, {"big.bin"}, file->id}, file->version, offset, length}}});
            const bool answered = side.readUntil([&](const ov::wire::FilesMessage& message) {
                const auto* reply = std::get_if<ov::wire::FilesReply>(&message.value);
                return reply && reply->id == id;
            });
            if (!answered) {
                figures.completed = false;
                return;
            }
            if (offset >= 64 * mebibyte) {
                steadyAllocations += ov::bench::allocations() - before;
                steadyPieces += length / piece;
            }
        }
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.computerCpuSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) + side.asideCpuSeconds() - computerCpu;
        figures.cpuSeconds = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu) - figures.computerCpuSeconds;
        figures.allocationsPerPiece =
            steadyPieces > 0 ? static_cast<double>(steadyAllocations) / static_cast<double>(steadyPieces) : 0;
        figures.completed = side.content == bytes;
        constexpr int singles = 64;
        const auto before = ov::bench::allocations();
        for (int i = 0; i < singles; ++i) {
            const auto offset = static_cast<std::uint64_t>(i) * piece % bytes;
            side.send(ov::wire::FilesMessage{
                Request{++id, Request::Read{{1, {"big.bin"}, file->id}, file->version, offset, static_cast<std::uint32_t>(piece)}}});
            if (!side.readUntil([&](const ov::wire::FilesMessage& message) {
                    const auto* reply = std::get_if<ov::wire::FilesReply>(&message.value);
                    return reply && reply->id == id;
                })) {
                figures.completed = false;
                return;
            }
        }
        figures.allocationsPerSinglePiece = static_cast<double>(ov::bench::allocations() - before) / singles;
    });
    computer.join();
    ::close(computerSocket);
    connection->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.reset();
    runtime.stop();
    runtime.join();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t bytes = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024) * mebibyte;
    const auto folder = fs::temp_directory_path() / fmt::format("orvane-bench-files-{}", ::getpid());
    fs::create_directories(folder);
    {
        std::vector<std::uint8_t> block(4 * mebibyte);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
        }
        const int file = ::open((folder / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (std::uint64_t done = 0; done < bytes; done += block.size()) {
            [[maybe_unused]] const auto written = ::write(file, block.data(), block.size());
        }
        ::close(file);
    }
    const auto seal = sealFloor(bytes);
    const auto bare = preadSendFloor(folder / "big.bin", bytes);
    const auto served = serviceRead(folder, bytes);
    const double computerAllocations = computerAllocationsPerPiece();
    fs::remove_all(folder);
    const double mib = static_cast<double>(bytes) / mebibyte;
    fmt::print("a {:.0f} MiB file read over a sealed files connection on 127.0.0.1, 4 MiB asked at a time; {}\n", mib,
               ov::bench::machineLoad());
    fmt::print("AES-256-GCM seal   {:7.0f} MiB/s, CPU {:6.3f} ms a MiB\n", mibPerSecond(bytes, seal.seconds),
               seal.cpuSeconds * 1000 / mib);
    fmt::print("pread + send       {:7.0f} MiB/s, CPU {:6.3f} ms a MiB\n", mibPerSecond(bytes, bare.seconds),
               bare.cpuSeconds * 1000 / mib);
    if (!served.completed) {
        fmt::print("the files read did not complete\n");
        return 1;
    }
    fmt::print("files service      {:7.0f} MiB/s, CPU {:6.3f} ms a MiB, {:.2f} heap allocations a 256 KiB piece on "
               "the display's side ({:.2f} in all less the computer side's own {:.2f})\n",
               mibPerSecond(bytes, served.seconds), served.cpuSeconds * 1000 / mib,
               std::max(0.0, served.allocationsPerPiece - computerAllocations), served.allocationsPerPiece,
               computerAllocations);
    // Of asks of 16 pieces and of one: a = request + 16 piece, b = request + piece.
    const double piecesAsked = static_cast<double>(askLength / piece);
    const double perPiece = std::max(0.0, (served.allocationsPerPiece * piecesAsked - served.allocationsPerSinglePiece) /
                                              (piecesAsked - 1));
    const double perRequest = std::max(0.0, served.allocationsPerSinglePiece - perPiece);
    fmt::print("of which {:.2f} a request (its message, the file opened, its answer) and {:.2f} a piece\n", perRequest,
               perPiece);
    // The computer receives on one thread and opens every record on another: a thread of it busy
    // all the time would be what the rate measures, not the display.
    fmt::print("the computer's two threads were busy {:.0f} % of the read together (receiving, opening)\n",
               100 * served.computerCpuSeconds / served.seconds);
    fmt::print("ratios: {:.2f} x the seal rate, {:.2f} x pread + send, {:.2f} x the smaller of the two; "
               "CPU {:.2f} x (seal + pread + send)\n",
               seal.seconds / served.seconds, bare.seconds / served.seconds,
               std::max(seal.seconds, bare.seconds) / served.seconds,
               served.cpuSeconds / (seal.cpuSeconds + bare.cpuSeconds));
    // One piece of a read is in flight at a time: its read, its sealing and its send follow each
    // other, so the most one read can reach is the rate of the three one after the other.
    fmt::print("one piece in flight: {:.2f} x seal, pread and send one after the other\n",
               (seal.seconds + bare.seconds) / served.seconds);
    return 0;
}
