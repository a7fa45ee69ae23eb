// Video frames of 1 MiB through the real listener on 127.0.0.1, as a computer sends them: a sealed
// session (sealed control connection, joined video stream), a plain one, and four plain ones at
// once. The computer's side writes bytes prepared beforehand, on threads of its own, so what is
// measured is the display's receive path and the loopback socket.
//
// Each figure is set against the machine's own floor for the same bytes, measured in the same run:
// a thread reading them from a loopback TCP socket with blocking recv() into one reused buffer
// (plain), and the same loop opening each record with OpenSSL's AES-256-GCM as it completes
// (sealed). The comparison is CPU time a frame: the display's threads (the process less the
// sending threads) against the floor's receiving thread. Heap allocations are every malloc of the
// process while frames flow after the first round; the senders make none then, so they are the
// display's.
//
// Rounds of frames, the fastest round kept (the machine is shared). Nothing here asserts a time.

#include "support/CallMeasure.h"
#include "support/LoopbackDisplay.h"
#include "support/SealedJoin.h"

#include "core/concurrency/IoRuntime.h"
#include "core/logging/LogSink.h"
#include "core/logging/testing/QuietLogSink.h"
#include "platform/clock/UptimeClock.h"
#include "ports/frame/FramePath.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"
#include "transport/sealing/RecordSealer.h"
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
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::computer::TestComputerConnection;

constexpr std::size_t frameLength = 1024 * 1024; // the whole video message: frame prefix and body
constexpr std::size_t framesPerRound = 64;
int rounds = 8; // or the first argument

/// Counts frames as the picture pipeline would take them, without touching the bytes.
class CountingOutput final : public ov::FrameReceiverOutput, public ov::FrameBodySink {
public:
    std::shared_ptr<ov::FrameBodySink> frameReceiverBodySinkFor(ov::FrameReceiver&, const ov::wire::FrameHeader&) override {
        return ov::unownedSink(this);
    }
    void write(const ov::wire::FrameBodyChunk& chunk) override { bodyBytes_ += chunk.bytes.size(); }
    void frameReceiverDidEnd(ov::FrameReceiver&, const ov::wire::FrameHeader&, ov::FrameEnd end) override {
        if (end != ov::FrameEnd::complete) {
            return;
        }
        const std::lock_guard lock(mutex_);
        ++finished_;
        changed_.notify_all();
    }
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

/// The display's side, and the counting output a stream's frames go to.
class Display : public bench::LoopbackDisplay {
public:
    std::shared_ptr<CountingOutput> nextStream(ov::DisplayPeerConnection& peer) {
        auto output = std::make_shared<CountingOutput>();
        attachNextStream(peer, output);
        return output;
    }
};

/// One computer's stream: its connection, what the display makes of it and the bytes of a round.
struct Lane {
    TestComputerConnection* computer = nullptr;
    CountingOutput* output = nullptr;
    std::vector<std::uint8_t> bytes;
    std::size_t expected = 0;
    double senderCpuSeconds = 0;
};

/// Threads that send every lane's round at once, made before the rounds so that nothing allocates
/// while frames flow.
class Senders {
public:
    explicit Senders(std::vector<Lane>& lanes) : lanes_(lanes) {
        for (std::size_t index = 0; index < lanes.size(); ++index) {
            threads_.emplace_back([this, index] { serve(index); });
        }
    }
    ~Senders() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    /// Every lane sends its bytes; returns when all are written.
    void sendRound() {
        std::unique_lock lock(mutex_);
        ++round_;
        sent_ = 0;
        changed_.notify_all();
        changed_.wait(lock, [&] { return sent_ == lanes_.size(); });
    }

private:
    void serve(std::size_t index) {
        std::uint64_t served = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || round_ > served; });
                if (stopping_) {
                    return;
                }
                served = round_;
            }
            Lane& lane = lanes_[index];
            const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            lane.computer->sendRaw(lane.bytes);
            lane.senderCpuSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
            {
                const std::lock_guard lock(mutex_);
                ++sent_;
            }
            changed_.notify_all();
        }
    }

    std::vector<Lane>& lanes_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t round_ = 0;
    std::size_t sent_ = 0;
    bool stopping_ = false;
};

/// Sends each round's bytes on every lane at once (made by `prepare`, untimed) and waits until the
/// display finished their frames. The CPU figure is a frame's share of the display's threads.
template <class Prepare>
Measured measure(std::vector<Lane>& lanes, Prepare prepare) {
    Measured best{1e9, 1e9, 0, true};
    std::uint64_t counted = 0;
    for (auto& lane : lanes) {
        lane.expected = lane.output->finished();
    }
    Senders senders(lanes);
    const double frames = static_cast<double>(framesPerRound * lanes.size());
    for (int round = 0; round < rounds; ++round) {
        for (auto& lane : lanes) {
            prepare(lane);
            lane.expected += framesPerRound;
        }
        const auto before = ov::bench::allocations();
        const double cpuStart = othersCpuSeconds();
        const auto start = Clock::now();
        senders.sendRound();
        for (auto& lane : lanes) {
            if (!lane.output->waitFor(lane.expected)) {
                fmt::print("the stream ended early: {}\n", lane.output->closedBecause());
                return Measured{};
            }
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        double cpu = othersCpuSeconds() - cpuStart;
        for (const auto& lane : lanes) {
            cpu -= lane.senderCpuSeconds;
        }
        if (round > 0) { // the first round lets the buffers and caches reach their size
            counted += ov::bench::allocations() - before;
        }
        best.secondsPerFrame = std::min(best.secondsPerFrame, elapsed.count() / frames);
        best.cpuSecondsPerFrame = std::min(best.cpuSecondsPerFrame, cpu / frames);
    }
    best.allocationsPerFrame = rounds > 1 ? static_cast<double>(counted) / (frames * (rounds - 1)) : 0;
    return best;
}

/// A round of plain video messages; the same frames every round (the display does not look at
/// their numbers).
void preparePlainRound(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) {
        return;
    }
    for (std::size_t frame = 0; frame < framesPerRound; ++frame) {
        const auto message = videoMessage(frame + 1);
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
}

/// `count` plain sessions, each with one video stream, sending at once.
Measured plainStreams(Display& display, std::size_t count) {
    std::vector<std::unique_ptr<TestComputerConnection>> connections;
    std::vector<std::shared_ptr<CountingOutput>> outputs;
    std::vector<Lane> lanes;
    for (std::size_t index = 0; index < count; ++index) {
        const auto token = ov::wire::SessionToken::random();
        auto& control = *connections.emplace_back(std::make_unique<TestComputerConnection>("127.0.0.1", display.port()));
        control.openPlain(token, ov::wire::ChannelKind::control());
        auto peer = display.nextSession();
        auto& stream = *connections.emplace_back(std::make_unique<TestComputerConnection>("127.0.0.1", display.port()));
        stream.openPlain(token, ov::wire::ChannelKind::video(0));
        outputs.push_back(display.nextStream(*peer));
        lanes.push_back(Lane{&stream, outputs.back().get()});
    }
    return measure(lanes, [](Lane& lane) { preparePlainRound(lane.bytes); });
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
    ov::RecordSealer sealer = ov::bench::joinSealedVideo(stream, token, session->secret);
    auto output = display.nextStream(*peer);

    std::uint64_t sequence = 0;
    std::vector<Lane> lanes{Lane{&stream, output.get()}};
    return measure(lanes, [&](Lane& lane) {
        lane.bytes.clear();
        for (std::size_t frame = 0; frame < framesPerRound; ++frame) {
            const auto record = sealer.seal(videoMessage(++sequence)); // one message, one record
            lane.bytes.insert(lane.bytes.end(), record.bytes.begin(), record.bytes.end());
        }
    });
}

/// A loopback TCP connection of plain blocking sockets: the floor's path.
class LoopbackPair {
public:
    LoopbackPair() {
        const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, 1) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the floor's loopback socket could not listen");
        }
        sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("the floor's loopback socket could not connect");
        }
        receiver = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listening);
    }
    ~LoopbackPair() {
        ::close(sender);
        ::close(receiver);
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    int sender = -1;
    int receiver = -1;
};

constexpr std::size_t floorRecordHeader = 4;
constexpr std::size_t floorTag = 16;
const std::uint8_t floorKey[32] = {0x3c};

/// The floor's own sealed records, the size of the display's: a 4-byte length, the ciphertext of
/// one video message and the tag, under a nonce that counts records.
std::vector<std::uint8_t> floorSealedRound() {
    std::vector<std::uint8_t> bytes;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (std::size_t frame = 0; frame < framesPerRound; ++frame) {
        const auto plaintext = videoMessage(frame + 1);
        std::uint8_t nonce[12] = {};
        std::memcpy(nonce + 4, &frame, sizeof frame);
        const std::size_t at = bytes.size();
        bytes.resize(at + floorRecordHeader + frameLength + floorTag);
        std::uint8_t* record = bytes.data() + at;
        const auto length = static_cast<std::uint32_t>(frameLength);
        record[0] = static_cast<std::uint8_t>(length >> 24);
        record[1] = static_cast<std::uint8_t>(length >> 16);
        record[2] = static_cast<std::uint8_t>(length >> 8);
        record[3] = static_cast<std::uint8_t>(length);
        int n = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, floorKey, nonce);
        EVP_EncryptUpdate(context, nullptr, &n, record, floorRecordHeader);
        EVP_EncryptUpdate(context, record + floorRecordHeader, &n, plaintext.data(), static_cast<int>(frameLength));
        EVP_EncryptFinal_ex(context, record + floorRecordHeader + n, &n);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, floorTag, record + floorRecordHeader + frameLength);
    }
    EVP_CIPHER_CTX_free(context);
    return bytes;
}

/// The machine's floor for one frame's bytes: the receiving thread's CPU time a frame reading a
/// round with blocking recv() into one reused buffer, and, `sealed`, opening each record as soon as
/// it is whole. Fastest of the rounds.
double recvFloorCpuSeconds(bool sealed) {
    std::vector<std::uint8_t> round;
    if (sealed) {
        round = floorSealedRound();
    } else {
        preparePlainRound(round);
    }
    LoopbackPair pair;
    std::vector<std::uint8_t> buffer(4 * frameLength);
    std::vector<std::uint8_t> opened(frameLength);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, floorKey, nullptr);
    const std::size_t recordLength = floorRecordHeader + frameLength + floorTag;
    bool authentic = true;
    double best = 1e9;
    for (int repeat = 0; repeat < rounds; ++repeat) {
        std::thread sender([&] {
            for (std::size_t written = 0; written < round.size();) {
                const auto n = ::send(pair.sender, round.data() + written, round.size() - written, MSG_NOSIGNAL);
                if (n <= 0) {
                    return;
                }
                written += static_cast<std::size_t>(n);
            }
        });
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        std::size_t received = 0;
        std::size_t held = 0;
        std::uint64_t record = 0;
        while (received < round.size()) {
            const auto n = ::recv(pair.receiver, buffer.data() + held, buffer.size() - held, 0);
            if (n <= 0) {
                break;
            }
            received += static_cast<std::size_t>(n);
            if (!sealed) {
                continue; // the bytes are read; nothing else is asked of them
            }
            held += static_cast<std::size_t>(n);
            std::size_t at = 0;
            for (; held - at >= recordLength; at += recordLength, ++record) {
                std::uint8_t nonce[12] = {};
                std::memcpy(nonce + 4, &record, sizeof record);
                const std::uint8_t* sealedRecord = buffer.data() + at;
                int n2 = 0;
                EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nonce);
                EVP_DecryptUpdate(context, nullptr, &n2, sealedRecord, floorRecordHeader);
                EVP_DecryptUpdate(context, opened.data(), &n2, sealedRecord + floorRecordHeader, static_cast<int>(frameLength));
                EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, floorTag,
                                    const_cast<std::uint8_t*>(sealedRecord + floorRecordHeader + frameLength));
                authentic = EVP_DecryptFinal_ex(context, opened.data() + n2, &n2) == 1 && authentic;
            }
            std::memmove(buffer.data(), buffer.data() + at, held - at);
            held -= at;
        }
        const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
        sender.join();
        best = std::min(best, cpu / framesPerRound);
    }
    EVP_CIPHER_CTX_free(context);
    if (!authentic) {
        fmt::print("the sealed floor did not authenticate its records\n");
    }
    return best;
}

void report(const char* name, const Measured& measured, const char* floorName, double floorCpuSeconds) {
    if (!measured.completed) {
        fmt::print("{:<16} did not complete\n", name);
        return;
    }
    const double mib = static_cast<double>(frameLength) / (1024.0 * 1024.0);
    fmt::print("{:<16} {:6.0f} MiB/s; CPU {:6.1f} us a frame = {:5.2f} x {} ({:5.1f} us); {:.2f} heap allocations a frame\n",
               name, mib / measured.secondsPerFrame, measured.cpuSecondsPerFrame * 1e6,
               measured.cpuSecondsPerFrame / floorCpuSeconds, floorName, floorCpuSeconds * 1e6,
               measured.allocationsPerFrame);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        rounds = std::max(1, std::atoi(argv[1]));
    }
    const double plainFloor = recvFloorCpuSeconds(false);
    const double sealedFloor = recvFloorCpuSeconds(true);
    Measured sealed;
    Measured plain;
    Measured fourPlain;
    {
        Display display;
        sealed = sealedStream(display);
        plain = plainStreams(display, 1);
        fourPlain = plainStreams(display, 4);
    }
    double load[3] = {};
    if (getloadavg(load, 3) == 3) {
        fmt::print("load average {:.2f} {:.2f} {:.2f} on {} processors\n", load[0], load[1], load[2],
                   std::thread::hardware_concurrency());
    }
    fmt::print("1 MiB video frames over 127.0.0.1 through the listener, {} rounds of {} frames a stream, fastest round;\n"
               "CPU a frame against this machine's floor for the same bytes (1.00 x = as cheap as the floor):\n",
               rounds, framesPerRound);
    report("sealed stream", sealed, "recv() + OpenSSL open", sealedFloor);
    report("plain stream", plain, "recv()", plainFloor);
    report("4 plain at once", fourPlain, "recv()", plainFloor);
    if (plain.completed && fourPlain.completed) {
        fmt::print("4 sessions at once cost {:.2f} x a single session's CPU a frame\n",
                   fourPlain.cpuSecondsPerFrame / plain.cpuSecondsPerFrame);
    }
    return sealed.completed && plain.completed && fourPlain.completed ? 0 : 1;
}
