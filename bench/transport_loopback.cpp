// Video frames of 1 MiB through the real listener on 127.0.0.1, as a computer sends them: a sealed
// session (sealed control connection, joined video stream) and a plain one. The computer's side
// writes bytes prepared beforehand, so the time is the display's receive path and the loopback
// socket. Printed against baselines measured in the same run: the sealed stream against OpenSSL's
// own AES-256-GCM opening the same amount, the plain stream against memcpy of a frame. Heap
// allocations are counted through a replaced global operator new while frames flow; the sender
// makes none then, so they are the display's.
//
// Rounds of frames, the fastest round kept (the machine is shared); beside the throughput, the CPU
// time of the display's threads a frame (the process less the sending thread), steadier when
// others are busy.
// Nothing here asserts a time.

#include "support/CallMeasure.h"

#include "core/concurrency/IoRuntime.h"
#include "core/logging/LogSink.h"
#include "platform/clock/UptimeClock.h"
#include "ports/frame/FramePath.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"
#include "transport/sealing/RecordSealer.h"
#include "wire/framing/ConnectionPreamble.h"
#include "wire/media/FrameHeader.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::computer::TestComputerConnection;

constexpr std::size_t frameLength = 1024 * 1024; // the whole video message: frame prefix and body
constexpr std::size_t framesPerRound = 64;
int rounds = 8; // or the first argument

class QuietLog final : public ov::LogSink {
public:
    void record(ov::LogEntry) override {}
};

/// Counts frames as the picture pipeline would take them, without touching the bytes.
class CountingOutput final : public ov::FrameReceiverOutput, public ov::FrameBodySink {
public:
    ov::FrameBodySink* frameReceiverBodySinkFor(ov::FrameReceiver&, const ov::wire::FrameHeader&) override { return this; }
    void write(const ov::wire::FrameBodyChunk& chunk) override { bodyBytes_ += chunk.bytes.size(); }
    void frameReceiverDidFinish(ov::FrameReceiver&, const ov::wire::FrameHeader&) override {
        const std::lock_guard lock(mutex_);
        ++finished_;
        changed_.notify_all();
    }
    void frameReceiverDidAbandon(ov::FrameReceiver&, const ov::wire::FrameHeader&) override {}
    void frameReceiverDidClose(ov::FrameReceiver&, const ov::ConnectionClosureCause& cause) override {
        const std::lock_guard lock(mutex_);
        closed_ = cause.description();
        changed_.notify_all();
    }

    /// False when the stream closed or stalled first.
    bool waitFor(std::size_t frames) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return finished_ >= frames || !closed_.empty(); }) && closed_.empty();
    }
    std::size_t finished() {
        const std::lock_guard lock(mutex_);
        return finished_;
    }
    const std::string& closedBecause() const { return closed_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t finished_ = 0;
    std::uint64_t bodyBytes_ = 0; // on the delivery queue only
    std::string closed_;
};

/// One video message of exactly `frameLength` bytes: a speed-test frame's prefix and its filler.
std::vector<std::uint8_t> videoMessage(std::uint64_t sequence) {
    ov::wire::FrameHeader header;
    header.sequence = sequence;
    header.content = ov::wire::FrameContent{ov::wire::SpeedTestPayload{1, 0}};
    const std::size_t prefix = header.messagePrefixByteCount();
    header.content = ov::wire::FrameContent{ov::wire::SpeedTestPayload{1, static_cast<std::uint32_t>(frameLength - prefix)}};
    std::vector<std::uint8_t> message(frameLength, 0x5a);
    header.writeMessagePrefix(std::span<std::uint8_t>(message).first(header.messagePrefixByteCount()));
    return message;
}

struct Measured {
    double secondsPerFrame = 0;
    double cpuSecondsPerFrame = 0; ///< the display's threads: the process less the sending thread
    double allocationsPerFrame = 0;
    bool completed = false;
};

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
/// CPU time of every thread but the calling one (the sender).
double othersCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

/// The display's side: a listener on 127.0.0.1 and what it hands on.
class Display {
public:
    Display() {
        runtime_.start();
        ov::TCPConnectionListener::Options options;
        options.bindAddress = asio::ip::make_address("127.0.0.1");
        listener_ = ov::TCPConnectionListener::make(runtime_.executor(), std::make_shared<ov::UptimeClock>(),
                                                    std::make_shared<QuietLog>(), options);
        port_ = static_cast<std::uint16_t>(run(listener_->start(ov::ListeningPortChoice::automatic())).number());
        ov::ListenerSecurity security;
        security.requiresEncryption = false;
        security.identitySeed = ov::SigningIdentitySeedFactory().makeSeed();
        security.installationID = ov::InstallationID::random();
        listener_->setSecurity(security);
    }
    ~Display() {
        for (auto& receiver : receivers_) {
            receiver->close();
        }
        for (auto& peer : peers_) {
            peer->close(ov::ConnectionCloseReason::sessionEnded);
        }
        run(listener_->stop());
        peers_.clear();
        receivers_.clear();
        listener_.reset();
        runtime_.stop();
        runtime_.join();
    }

    std::uint16_t port() const { return port_; }

    template <class T>
    T run(asio::awaitable<T> awaitable) {
        return asio::co_spawn(runtime_.executor(), std::move(awaitable), asio::use_future).get();
    }

    std::shared_ptr<ov::DisplayPeerConnection> nextSession() {
        for (;;) {
            auto event = run([this]() -> asio::awaitable<std::optional<ov::ListenerEvent>> {
                co_return co_await listener_->events().next(asio::use_awaitable);
            }());
            if (!event) {
                throw std::runtime_error("the listener ended");
            }
            if (auto* accepted = std::get_if<ov::ListenerEvent::Accepted>(&event->value)) {
                peers_.push_back(accepted->connection);
                return accepted->connection;
            }
        }
    }
    std::shared_ptr<CountingOutput> nextStream(ov::DisplayPeerConnection& peer) {
        auto receiver = run([&peer]() -> asio::awaitable<std::optional<std::shared_ptr<ov::FrameReceiver>>> {
            co_return co_await peer.incomingVideoStreams().next(asio::use_awaitable);
        }());
        if (!receiver || !*receiver) {
            throw std::runtime_error("no video stream");
        }
        receivers_.push_back(*receiver);
        auto output = std::make_shared<CountingOutput>();
        (*receiver)->attach(output);
        return output;
    }

private:
    ov::IoRuntime runtime_{2};
    std::shared_ptr<ov::TCPConnectionListener> listener_;
    std::uint16_t port_ = 0;
    std::vector<std::shared_ptr<ov::DisplayPeerConnection>> peers_;
    std::vector<std::shared_ptr<ov::FrameReceiver>> receivers_;
};

/// Sends each round's bytes (made by `prepare`, untimed) and waits until the display finished its frames.
template <class Prepare>
Measured measure(TestComputerConnection& computer, CountingOutput& output, Prepare prepare) {
    Measured best{1e9, 1e9, 0, true};
    std::uint64_t counted = 0;
    std::size_t expected = output.finished();
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < rounds; ++round) {
        prepare(bytes);
        expected += framesPerRound;
        const auto before = ov::bench::allocations();
        const double cpuStart = othersCpuSeconds();
        const auto start = Clock::now();
        computer.sendRaw(bytes);
        if (!output.waitFor(expected)) {
            fmt::print("the stream ended early: {}\n", output.closedBecause());
            return Measured{};
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        const double cpu = othersCpuSeconds() - cpuStart;
        counted += ov::bench::allocations() - before;
        best.secondsPerFrame = std::min(best.secondsPerFrame, elapsed.count() / framesPerRound);
        best.cpuSecondsPerFrame = std::min(best.cpuSecondsPerFrame, cpu / framesPerRound);
    }
    best.allocationsPerFrame = static_cast<double>(counted) / (framesPerRound * rounds);
    return best;
}

Measured plainStream(Display& display) {
    const auto token = ov::wire::SessionToken::random();
    TestComputerConnection control("127.0.0.1", display.port());
    control.openPlain(token, ov::wire::ChannelKind::control());
    auto peer = display.nextSession();
    TestComputerConnection stream("127.0.0.1", display.port());
    stream.openPlain(token, ov::wire::ChannelKind::video(0));
    auto output = display.nextStream(*peer);
    std::uint64_t sequence = 0;
    return measure(stream, *output, [&](std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty()) {
            return; // the same frames again: the display does not look at their numbers
        }
        for (std::size_t frame = 0; frame < framesPerRound; ++frame) {
            const auto message = videoMessage(++sequence);
            bytes.insert(bytes.end(), message.begin(), message.end());
        }
    });
}

Measured sealedStream(Display& display) {
    const auto token = ov::wire::SessionToken::random();
    TestComputerConnection control("127.0.0.1", display.port());
    const auto session = control.openSealed(token, true).session;
    if (!session) {
        throw std::runtime_error("the sealed session was refused");
    }
    auto peer = display.nextSession();

    // The join by hand, so that this side holds the stream's sealer and can seal ahead of time.
    TestComputerConnection stream("127.0.0.1", display.port());
    const ov::computer::JoinOffer offer(token, ov::wire::ChannelKind::video(0));
    stream.sendRaw(offer.preamble());
    auto answer = stream.receiveRaw(ov::wire::ConnectionPreamble::encodedLength);
    const auto fixed = ov::wire::ConnectionPreamble::decode(answer);
    if (fixed.length > ov::wire::ConnectionPreamble::encodedLength) {
        const auto rest = stream.receiveRaw(fixed.length - ov::wire::ConnectionPreamble::encodedLength);
        answer.insert(answer.end(), rest.begin(), rest.end());
    }
    ov::RecordSealer sealer(offer.keys(answer, session->secret).sending, ov::KeyUpdateLimits::standard());
    stream.sendRaw(sealer.seal({}).bytes);
    auto output = display.nextStream(*peer);

    std::uint64_t sequence = 0;
    return measure(stream, *output, [&](std::vector<std::uint8_t>& bytes) {
        bytes.clear();
        for (std::size_t frame = 0; frame < framesPerRound; ++frame) {
            const auto record = sealer.seal(videoMessage(++sequence)); // one message, one record
            bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
        }
    });
}

/// OpenSSL alone opening one frame's record: one context keyed once, then the nonce, the 4 header
/// bytes, the ciphertext and the tag. Fastest of many.
double opensslOpenSeconds() {
    std::uint8_t key[32];
    std::memset(key, 0x3c, sizeof key);
    const std::uint8_t nonce[12] = {};
    const std::uint8_t header[4] = {0, 0, 0x10, 0};
    const std::vector<std::uint8_t> plaintext(frameLength, 0x5a);
    std::vector<std::uint8_t> sealed(frameLength + 16);
    int n = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce);
    EVP_EncryptUpdate(context, nullptr, &n, header, 4);
    EVP_EncryptUpdate(context, sealed.data(), &n, plaintext.data(), static_cast<int>(frameLength));
    EVP_EncryptFinal_ex(context, sealed.data() + n, &n);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + frameLength);
    EVP_CIPHER_CTX_free(context);

    context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nullptr);
    std::vector<std::uint8_t> out(frameLength);
    double best = 1e9;
    bool authentic = true;
    for (int repeat = 0; repeat < 200; ++repeat) {
        const auto start = Clock::now();
        EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nonce);
        EVP_DecryptUpdate(context, nullptr, &n, header, 4);
        EVP_DecryptUpdate(context, out.data(), &n, sealed.data(), static_cast<int>(frameLength));
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, sealed.data() + frameLength);
        authentic = EVP_DecryptFinal_ex(context, out.data() + n, &n) == 1 && authentic;
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    EVP_CIPHER_CTX_free(context);
    if (!authentic) {
        fmt::print("the OpenSSL baseline did not authenticate\n");
    }
    return best;
}

/// memcpy of one frame between buffers already in memory. Fastest of many.
double memcpySeconds() {
    std::vector<std::uint8_t> from(frameLength, 0x5a);
    std::vector<std::uint8_t> to(frameLength, 0);
    double best = 1e9;
    for (int repeat = 0; repeat < 200; ++repeat) {
        from[static_cast<std::size_t>(repeat)] = static_cast<std::uint8_t>(repeat);
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), frameLength);
        asm volatile("" : : "r"(to.data()) : "memory");
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void report(const char* name, const Measured& measured, const char* baselineName, double baselineSeconds) {
    if (!measured.completed) {
        fmt::print("{:<14} did not complete\n", name);
        return;
    }
    const double mib = static_cast<double>(frameLength) / (1024.0 * 1024.0);
    fmt::print("{:<14} {:7.0f} MiB/s = {:5.2f} x the time of {:<24} ({:7.0f} MiB/s); CPU {:6.1f} us a frame = {:5.2f} x; "
               "{:.1f} heap allocations a frame\n",
               name, mib / measured.secondsPerFrame, measured.secondsPerFrame / baselineSeconds, baselineName,
               mib / baselineSeconds, measured.cpuSecondsPerFrame * 1e6, measured.cpuSecondsPerFrame / baselineSeconds,
               measured.allocationsPerFrame);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        rounds = std::max(1, std::atoi(argv[1]));
    }
    const double openssl = opensslOpenSeconds();
    const double copy = memcpySeconds();
    Measured sealed;
    Measured plain;
    {
        Display display;
        sealed = sealedStream(display);
        plain = plainStream(display);
    }
    fmt::print("1 MiB video frames over 127.0.0.1 through the listener, {} rounds of {} frames, fastest round:\n", rounds,
               framesPerRound);
    report("sealed stream", sealed, "OpenSSL AES-256-GCM open", openssl);
    report("plain stream", plain, "memcpy", copy);
    return sealed.completed && plain.completed ? 0 : 1;
}
