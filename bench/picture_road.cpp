// The picture road from socket to hand-off, as the display runs it: NV12 raw frames at 60 a second
// from a sender thread on a core of its own, through the real listener, the video stream's receiver
// and the raw frame assembler, to a headless presenter thread that takes each picture and lets it
// go. 1080p plain and sealed, 2160p plain, and the H.264 decoding stage on the same cores.
//
// Every figure is set against a floor measured in the same run on the same cores:
// - CPU a frame of the display's threads (the process less the sender) against one thread reading
//   the same bytes with blocking recv() (plain), and recv() with OpenSSL's AES-256-GCM opening the
//   same number of records of the same size (sealed). The sealed row has two floors: every record
//   opened into one reused hot 1 MiB buffer, and each frame opened into the next of a ring of three
//   frame-sized buffers (as the display's surfaces are), its first record into a scratch buffer and
//   that record's body copied once it authenticated, as the display must; with each floor's CPU a
//   frame split into opening, that copy, and recv() with the rest, and the display's road run again
//   on an I/O pool of one thread (what the hand-offs between the pool's threads cost);
// - last byte sent to picture handed to the presenter, p50/p95/p99, against the floor's last byte
//   sent to last byte received (and opened);
// - H.264 (1080p60 and 2160p30): CPU a frame of the display's decoding session against
//   `ffmpeg -threads N -f null` on the same stream, both on the display's cores, with libavcodec
//   alone decoding the same units in this process beside it (what the session adds to the decode).
//
// With each figure: the display's wake-ups a frame (voluntary context switches of its threads; the
// floor's receiving thread for the floor) and the body bytes a frame that reached the surface by a copy
// after they were read (or opened) rather than being read (or opened) straight into it, as a share
// of the frame, and the mutex locks a frame of every thread but the sender's. The machine's load
// average is printed first: other work on it shows in every figure.
//
// Run it pinned to at least three cores (`taskset -c 4-8 bench_picture_road`): the last core of the
// set is the sender's, the others the display's. `bench_picture_road raw` leaves the H.264 stage out,
// `h264` runs it alone, `sealed` the sealed row alone (for profiling it); each row is the median of three rounds of floor and display (`rounds=N` for another count),
// so that the machine's load, which changes from second to second, meets both alike.
// Nothing here asserts a time.

#include "support/LockCount.h"
#include "support/LoopbackDisplay.h"
#include "support/SealedJoin.h"
#include "support/SenderCores.h"

#include "core/concurrency/IoRuntime.h"
#include "core/logging/testing/QuietLogSink.h"
#include "core/stream/StreamProfile.h"
#include "platform/clock/UptimeClock.h"
#include "ports/frame/FramePath.h"
#include "transport/admission/ChannelDisplayPeerConnection.h"
#include "transport/channel/TransportLimits.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/computer/TestComputer.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"
#include "transport/sealing/RecordSealer.h"
#include "video/compressed/AnnexB.h"
#include "video/compressed/CompressedSampleBuilder.h"
#include "video/compressed/PictureDecodingSession.h"
#include "video/raw/RawFrameAssembler.h"
#include "wire/media/CameraFrame.h"
#include "wire/media/FrameHeader.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::computer::TestComputerConnection;

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

/// The size of the raw pictures a run sends.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
constexpr PictureSize hd{width, height};
constexpr PictureSize uhd{3840, 2160};
constexpr int framesPerRun = 240; // four seconds at 60 a second
constexpr auto frameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Times the process (or the calling thread) blocked and was woken again: its voluntary context
/// switches. Preemptions by other work on the machine are left out.
double contextSwitches(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

/// The cores this process was given, split: the last for the sender, the rest for the display.
using ov::bench::Cores;
using ov::bench::pinThisThread;

/// One raw NV12 frame as the computer sends it: the frame prefix, then both planes. One message
/// serves every frame of a run: only its prefix (the sequence number) changes from frame to frame.
class RawMessage {
public:
    explicit RawMessage(PictureSize size) : size_(size) {
        const auto header = headerOf(1);
        const auto& raw = *header.content.as<ov::wire::RawPicture>();
        prefix_ = header.messagePrefixByteCount();
        message_.resize(prefix_ + raw.primaryPlaneLength() + raw.secondaryPlaneLength());
        for (std::size_t i = prefix_; i < message_.size(); ++i) {
            message_[i] = static_cast<std::uint8_t>(i * 13);
        }
    }
    /// The frame prefix's length: what precedes the planes.
    std::size_t prefixLength() const { return prefix_; }
    /// Frame `sequence`'s bytes, valid until the next call.
    std::span<const std::uint8_t> at(std::uint64_t sequence) {
        headerOf(sequence).writeMessagePrefix(std::span<std::uint8_t>(message_).first(prefix_));
        return message_;
    }

private:
    ov::wire::FrameHeader headerOf(std::uint64_t sequence) const {
        ov::wire::FrameHeader header;
        header.sequence = sequence;
        header.flags = ov::wire::FrameFlags::standsAlone();
        header.captureGeneration = 1;
        header.content.value = ov::wire::RawPicture::make(ov::wire::WirePixelLayout::nv12VideoRange, size_.width, size_.height,
                                                          std::nullopt, size_.width, size_.width, {});
        return header;
    }

    PictureSize size_;
    std::size_t prefix_ = 0;
    std::vector<std::uint8_t> message_;
};

/// The sequence number of a frame is its index in the run, from 1.
struct SendTimes {
    std::vector<std::atomic<std::int64_t>> lastByte = std::vector<std::atomic<std::int64_t>>(framesPerRun + 1);
};

std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

/// Last byte sent to arrival for every frame that arrived, in milliseconds. Worked out after the
/// run: a frame may arrive before its sender has noted the time its send returned.
std::vector<double> latenciesOf(const SendTimes& times, const std::vector<std::int64_t>& arrivals) {
    std::vector<double> latencies;
    for (std::size_t frame = 1; frame < arrivals.size(); ++frame) {
        if (arrivals[frame] != 0) {
            latencies.push_back(static_cast<double>(arrivals[frame] - times.lastByte[frame].load()) / 1e6);
        }
    }
    return latencies;
}

/// Sends `frames` on its own core, one every 60th of a second, and notes when each frame's last
/// byte was handed to the socket. `send(index)` sends frame `index` (from 1).
struct SenderCost {
    double cpu = 0;      ///< seconds
    double switches = 0; ///< context switches
};

template <class Send>
SenderCost sendPaced(const cpu_set_t& core, SendTimes& times, const Send& send) {
    SenderCost cost;
    std::thread sender([&] {
        pinThisThread(core);
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double switchesAtStart = contextSwitches(RUSAGE_THREAD);
        auto due = Clock::now();
        for (int frame = 1; frame <= framesPerRun; ++frame) {
            std::this_thread::sleep_until(due);
            send(frame);
            times.lastByte[static_cast<std::size_t>(frame)].store(nowNanoseconds());
            due += frameInterval;
        }
        cost.cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
        cost.switches = contextSwitches(RUSAGE_THREAD) - switchesAtStart;
    });
    sender.join();
    return cost;
}

struct Percentiles {
    double p50 = 0, p95 = 0, p99 = 0;
    static Percentiles of(std::vector<double> values) {
        if (values.empty()) {
            return {};
        }
        std::sort(values.begin(), values.end());
        const auto at = [&](double q) { return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))]; };
        return {at(0.50), at(0.95), at(0.99)};
    }
};

struct RoadFigures {
    double cpuPerFrame = 0; ///< seconds
    Percentiles latency;    ///< milliseconds
    int delivered = 0;
    double wakeUpsPerFrame = 0;
    double copiedPerFrame = 0; ///< body bytes copied after the read, as a share of a frame's body
    double locksPerFrame = 0;  ///< mutex locks a frame of every thread but the sender's
    // A sealed floor's CPU a frame split (seconds): opening its records, copying the first
    // record's body, and the rest (recv() with its socket copy, the loop).
    double openPerFrame = 0;
    double firstCopyPerFrame = 0;
};

/// The headless presenter: takes each assembled picture off the receive path on a thread of its
/// own, notes when it arrived, and lets it go (its surface returns to the assembler's ring).
class HeadlessPresenter {
public:
    explicit HeadlessPresenter(const SendTimes& times) : times_(times), thread_([this] { run(); }) {}
    ~HeadlessPresenter() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void handOff(ov::DisplaySample sample) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(sample));
        }
        // Both the presenter and a `waitFor` wait on this one condition: one wake-up could go to the
        // wrong one and leave the picture waiting until the next.
        changed_.notify_all();
    }
    /// Waits until `count` pictures arrived or a second passed without one.
    int waitFor(int count) {
        std::unique_lock lock(mutex_);
        int seen = -1;
        while (shown_ < count && seen != shown_) {
            seen = shown_;
            changed_.wait_for(lock, 1s, [&] { return shown_ >= count; });
        }
        return shown_;
    }
    /// Last byte sent to hand-off of every picture that arrived, in milliseconds.
    std::vector<double> latencies() {
        const std::lock_guard lock(mutex_);
        return latenciesOf(times_, arrivals_);
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) {
                return;
            }
            auto sample = std::move(waiting_.front());
            waiting_.pop_front();
            const auto sequence = static_cast<std::size_t>(sample.sequence.value());
            if (sequence < arrivals_.size()) {
                arrivals_[sequence] = nowNanoseconds();
            }
            ++shown_;
            lock.unlock();
            sample = {}; // the presenter is done with the picture
            changed_.notify_all();
            lock.lock();
        }
    }

    const SendTimes& times_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ov::DisplaySample> waiting_;
    std::vector<std::int64_t> arrivals_ = std::vector<std::int64_t>(framesPerRun + 1, 0);
    int shown_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

/// Stands between the receiver and the assembler's body sink: lends what that sink lends, and
/// counts the body bytes that reach it anywhere but in memory it lent, which it then copies into
/// the surface.
class CopyCountingSink final : public ov::FrameBodySink {
public:
    void use(ov::FrameBodySink* inner) {
        inner_ = inner;
        lent_ = {};
    }
    ov::FrameBodyDestination destinationFor(int section, std::size_t offset, std::size_t length) override {
        auto destination = inner_->destinationFor(section, offset, length);
        if (!destination.bytes.empty() && (section == 0 || section == 1)) {
            lent_[static_cast<std::size_t>(section)] = destination.bytes;
        }
        return destination;
    }
    void write(const ov::wire::FrameBodyChunk& chunk) override {
        body_ += chunk.bytes.size();
        const auto lent = chunk.section == 0 || chunk.section == 1 ? lent_[static_cast<std::size_t>(chunk.section)]
                                                                    : std::span<std::uint8_t>{};
        const auto* at = chunk.bytes.data();
        if (chunk.bytes.empty() || lent.empty() || at < lent.data() || at + chunk.bytes.size() > lent.data() + lent.size()) {
            copied_ += chunk.bytes.size();
        }
        inner_->write(chunk);
    }
    double copiedShare() const { return body_ == 0 ? 0 : static_cast<double>(copied_) / static_cast<double>(body_); }

private:
    ov::FrameBodySink* inner_ = nullptr;
    std::array<std::span<std::uint8_t>, 2> lent_{};
    std::uint64_t body_ = 0;
    std::uint64_t copied_ = 0;
};

/// The receiver's output: the raw frame assembler, whose finished pictures go to the presenter.
class AssemblingOutput final : public ov::FrameReceiverOutput {
public:
    AssemblingOutput(HeadlessPresenter& presenter, PictureSize size)
        : presenter_(presenter),
          assembler_(std::make_shared<ov::UptimeClock>(), std::make_shared<ov::QuietLogSink>(), ov::ColourTagOverride::automatic,
                     std::make_shared<ov::video::DisplaySurfaceBudget>()) {
        assembler_.prepare(ov::StreamProfile::make(ov::QualityLevel::high, {size.width, size.height}, ov::ColourTags::desktop,
                                                   ov::StreamEncoding::raw(ov::PixelLayout::nv12VideoRange)),
                           ov::CaptureGeneration(1));
    }
    std::shared_ptr<ov::FrameBodySink> frameReceiverBodySinkFor(ov::FrameReceiver&,
                                                                const ov::wire::FrameHeader& header) override {
        auto start = assembler_.beginFrame(header);
        if (auto** sink = std::get_if<ov::FrameBodySink*>(&start)) {
            counting_.use(*sink);
            return ov::unownedSink(&counting_);
        }
        ++refused_;
        return nullptr;
    }
    /// Body bytes copied after they were read, as a share of all body bytes.
    double copiedShare() const { return counting_.copiedShare(); }
    void frameReceiverDidEnd(ov::FrameReceiver&, const ov::wire::FrameHeader&, ov::FrameEnd end) override {
        auto result = assembler_.endFrame(end);
        if (end == ov::FrameEnd::abandoned) {
            return;
        }
        if (auto* sample = std::get_if<ov::DisplaySample>(&result)) {
            presenter_.handOff(std::move(*sample));
        } else {
            ++refused_;
        }
    }
    void frameReceiverDidClose(ov::FrameReceiver&, const ov::ConnectionClosureCause&) override {}
    int refused() const { return refused_.load(); }

private:
    HeadlessPresenter& presenter_;
    ov::video::RawFrameAssembler assembler_;
    CopyCountingSink counting_;
    std::atomic<int> refused_{0};
};

using Display = bench::LoopbackDisplay;

/// Plaintext pieces of one message as the computer cuts a long message into sealed records.
template <class Each>
void forEachRecordPiece(std::span<const std::uint8_t> message, const Each& each) {
    constexpr auto piece = static_cast<std::size_t>(ov::TransportLimits::sealedRecordLength);
    for (std::size_t at = 0; at < message.size(); at += piece) {
        each(message.subspan(at, std::min(piece, message.size() - at)));
    }
}

/// One run through the display: a stream joined plainly or sealed, 240 paced frames, on an I/O pool
/// of `ioThreads`.
RoadFigures throughDisplay(const Cores& cores, PictureSize size, bool sealed, unsigned ioThreads = 2) {
    Display display(ioThreads);
    SendTimes times;
    HeadlessPresenter presenter(times);
    auto output = std::make_shared<AssemblingOutput>(presenter, size);
    const auto token = ov::wire::SessionToken::random();
    TestComputerConnection control("127.0.0.1", display.port());
    TestComputerConnection stream("127.0.0.1", display.port());
    std::optional<ov::RecordSealer> sealer;
    if (sealed) {
        const auto session = control.openSealed(token, true).session;
        if (!session) {
            throw std::runtime_error("the sealed session was refused");
        }
        auto peer = display.nextSession();
        sealer.emplace(ov::bench::joinSealedVideo(stream, token, session->secret));
        display.attachNextStream(*peer, output);
    } else {
        control.openPlain(token, ov::wire::ChannelKind::control());
        auto peer = display.nextSession();
        stream.openPlain(token, ov::wire::ChannelKind::video(0));
        display.attachNextStream(*peer, output);
    }
    // The frame is made before the run; sealing is the computer's work, done as it sends.
    RawMessage messages(size);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double switchesAtStart = contextSwitches(RUSAGE_SELF);
    const std::uint64_t locksAtStart = ov::bench::locksTaken();
    const SenderCost sender = sendPaced(cores.sender, times, [&](int frame) {
        const auto message = messages.at(static_cast<std::uint64_t>(frame));
        if (sealer) {
            forEachRecordPiece(message, [&](std::span<const std::uint8_t> piece) { stream.sendRaw(sealer->seal(piece).bytes); });
        } else {
            stream.sendRaw(message);
        }
    });
    RoadFigures figures;
    figures.delivered = presenter.waitFor(framesPerRun);
    figures.locksPerFrame = static_cast<double>(ov::bench::locksTaken() - locksAtStart) / std::max(figures.delivered, 1);
    const double displayCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart - sender.cpu;
    figures.cpuPerFrame = displayCpu / std::max(figures.delivered, 1);
    figures.wakeUpsPerFrame = (contextSwitches(RUSAGE_SELF) - switchesAtStart - sender.switches) / std::max(figures.delivered, 1);
    figures.copiedPerFrame = output->copiedShare();
    figures.latency = Percentiles::of(presenter.latencies());
    if (output->refused() != 0) {
        fmt::print("{} frames were refused by the assembler\n", output->refused());
    }
    return figures;
}

/// A loopback TCP connection of plain blocking sockets: the floor's path.
struct LoopbackPair {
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

constexpr std::size_t floorHeader = 4;
constexpr std::size_t floorTag = 16;
const std::uint8_t floorKey[32] = {0x3c};

void sendAll(int socket, std::span<const std::uint8_t> bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const auto n = ::send(socket, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

/// Where a sealed floor opens its records.
enum class FloorPlaces {
    /// Every record into one reused 1 MiB buffer, which stays in the core's cache: what no display
    /// can do that keeps the picture shown while the next one arrives.
    hotBuffer,
    /// Each frame into the next of a ring of three frame-sized buffers, as the display's surfaces
    /// are: its first record (which carries the frame header) into a 1 MiB scratch buffer and, once
    /// authenticated, its body part copied into the frame's buffer; the others straight into it.
    surfaceRing,
};

/// The floor: one thread on a display core reading the same paced frames with blocking recv() into
/// one reused buffer; sealed, the frame is cut into records of the same size as the computer's and
/// each is opened with OpenSSL as soon as it is whole, where `places` says. Latency: last byte sent
/// to last byte read (and opened). The sealed floor's opening and copying are timed apart (the
/// thread's CPU clock read around each, a few reads a frame).
RoadFigures floorOf(const Cores& cores, PictureSize size, bool sealed, FloorPlaces places = FloorPlaces::hotBuffer) {
    LoopbackPair pair;
    RawMessage raw(size);
    const auto message = raw.at(1);
    std::vector<std::uint8_t> frameBytes; // what goes over the socket for one frame
    std::vector<std::size_t> recordLengths;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (sealed) {
        std::uint64_t record = 0;
        forEachRecordPiece(message, [&](std::span<const std::uint8_t> piece) {
            std::uint8_t nonce[12] = {};
            std::memcpy(nonce + 4, &record, sizeof record);
            ++record;
            const std::size_t at = frameBytes.size();
            frameBytes.resize(at + floorHeader + piece.size() + floorTag);
            std::uint8_t* out = frameBytes.data() + at;
            const auto length = static_cast<std::uint32_t>(piece.size());
            out[0] = static_cast<std::uint8_t>(length >> 24);
            out[1] = static_cast<std::uint8_t>(length >> 16);
            out[2] = static_cast<std::uint8_t>(length >> 8);
            out[3] = static_cast<std::uint8_t>(length);
            int n = 0;
            EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, floorKey, nonce);
            EVP_EncryptUpdate(context, nullptr, &n, out, floorHeader);
            EVP_EncryptUpdate(context, out + floorHeader, &n, piece.data(), static_cast<int>(piece.size()));
            EVP_EncryptFinal_ex(context, out + floorHeader + n, &n);
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, floorTag, out + floorHeader + piece.size());
            recordLengths.push_back(piece.size());
        });
    } else {
        frameBytes.assign(message.begin(), message.end());
    }
    SendTimes times;
    std::vector<std::int64_t> arrivals(framesPerRun + 1, 0);
    bool authentic = true;
    double cpu = 0;
    double switches = 0;
    double openSeconds = 0;
    double copySeconds = 0;
    const std::size_t prefix = raw.prefixLength();
    std::thread receiver([&] {
        std::vector<std::uint8_t> buffer(4 * frameBytes.size());
        std::vector<std::uint8_t> opened(static_cast<std::size_t>(ov::TransportLimits::sealedRecordLength));
        // The ring's buffers are made (and their pages touched) before the run, as pooled surfaces are.
        std::vector<std::vector<std::uint8_t>> ring;
        if (places == FloorPlaces::surfaceRing) {
            ring.assign(3, std::vector<std::uint8_t>(message.size() - prefix));
        }
        EVP_CIPHER_CTX* opening = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(opening, EVP_aes_256_gcm(), nullptr, floorKey, nullptr);
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double switchesAtStart = contextSwitches(RUSAGE_THREAD);
        std::size_t held = 0;
        for (int frame = 1; frame <= framesPerRun; ++frame) {
            // A whole frame's bytes, records opened as they complete; bytes of the next frame stay held.
            std::size_t consumed = 0;
            std::size_t record = 0;
            for (;;) {
                std::size_t at = 0;
                if (!sealed) {
                    at = std::min(held, frameBytes.size() - consumed);
                } else {
                    while (record < recordLengths.size() && held - at >= floorHeader + recordLengths[record] + floorTag) {
                        std::uint8_t nonce[12] = {};
                        const std::uint64_t number = record;
                        std::memcpy(nonce + 4, &number, sizeof number);
                        const std::uint8_t* sealedRecord = buffer.data() + at;
                        const auto length = recordLengths[record];
                        std::uint8_t* into = opened.data();
                        std::uint8_t* surface = ring.empty() ? nullptr : ring[static_cast<std::size_t>(frame) % ring.size()].data();
                        if (surface != nullptr && record > 0) {
                            into = surface + record * static_cast<std::size_t>(ov::TransportLimits::sealedRecordLength) - prefix;
                        }
                        const double openStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                        int n = 0;
                        EVP_DecryptInit_ex(opening, nullptr, nullptr, nullptr, nonce);
                        EVP_DecryptUpdate(opening, nullptr, &n, sealedRecord, floorHeader);
                        EVP_DecryptUpdate(opening, into, &n, sealedRecord + floorHeader, static_cast<int>(length));
                        EVP_CIPHER_CTX_ctrl(opening, EVP_CTRL_GCM_SET_TAG, floorTag,
                                            const_cast<std::uint8_t*>(sealedRecord + floorHeader + length));
                        authentic = EVP_DecryptFinal_ex(opening, into + n, &n) == 1 && authentic;
                        const double openEnd = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                        openSeconds += openEnd - openStart;
                        if (surface != nullptr && record == 0) {
                            // The header authenticated: the first record's body goes into the frame's buffer.
                            std::memcpy(surface, opened.data() + prefix, length - prefix);
                            copySeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - openEnd;
                        }
                        at += floorHeader + length + floorTag;
                        ++record;
                    }
                }
                consumed += at;
                std::memmove(buffer.data(), buffer.data() + at, held - at);
                held -= at;
                if (consumed == frameBytes.size()) {
                    break;
                }
                const auto n = ::recv(pair.receiver, buffer.data() + held, buffer.size() - held, 0);
                if (n <= 0) {
                    return;
                }
                held += static_cast<std::size_t>(n);
            }
            arrivals[static_cast<std::size_t>(frame)] = nowNanoseconds();
        }
        cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
        switches = contextSwitches(RUSAGE_THREAD) - switchesAtStart;
        EVP_CIPHER_CTX_free(opening);
    });
    // The receiver runs on the display's cores (it inherits them); the sender on its own.
    const std::uint64_t locksAtStart = ov::bench::locksTaken();
    sendPaced(cores.sender, times, [&](int) { sendAll(pair.sender, frameBytes); });
    receiver.join();
    const std::uint64_t locks = ov::bench::locksTaken() - locksAtStart;
    EVP_CIPHER_CTX_free(context);
    if (!authentic) {
        fmt::print("the sealed floor did not authenticate its records\n");
    }
    const auto latencies = latenciesOf(times, arrivals);
    RoadFigures figures;
    figures.delivered = static_cast<int>(latencies.size());
    figures.cpuPerFrame = cpu / std::max(figures.delivered, 1);
    figures.wakeUpsPerFrame = switches / std::max(figures.delivered, 1);
    figures.locksPerFrame = static_cast<double>(locks) / std::max(figures.delivered, 1);
    figures.openPerFrame = openSeconds / std::max(figures.delivered, 1);
    figures.firstCopyPerFrame = copySeconds / std::max(figures.delivered, 1);
    if (places == FloorPlaces::surfaceRing) {
        figures.copiedPerFrame = static_cast<double>(recordLengths.empty() ? 0 : recordLengths[0] - prefix) /
                                 static_cast<double>(message.size() - prefix);
    }
    figures.latency = Percentiles::of(latencies);
    return figures;
}

void report(const char* name, const RoadFigures& ours, const char* floorName, const RoadFigures& floor) {
    fmt::print("{:<7} {:3d}/{} handed off; CPU {:6.0f} us a frame = {:4.2f} x {} ({:5.0f} us); last byte to hand-off "
               "p50/p95/p99 {:5.2f}/{:5.2f}/{:5.2f} ms (floor {:5.2f}/{:5.2f}/{:5.2f} ms)\n",
               name, ours.delivered, framesPerRun, ours.cpuPerFrame * 1e6, ours.cpuPerFrame / floor.cpuPerFrame, floorName,
               floor.cpuPerFrame * 1e6, ours.latency.p50, ours.latency.p95, ours.latency.p99, floor.latency.p50,
               floor.latency.p95, floor.latency.p99);
    fmt::print("        {:5.1f} wake-ups a frame (floor {:5.1f}); {:5.1f} locks a frame (floor {:3.1f}); {:4.2f} of the body copied "
               "after it was read\n",
               ours.wakeUpsPerFrame, floor.wakeUpsPerFrame, ours.locksPerFrame, floor.locksPerFrame, ours.copiedPerFrame);
}

/// The sealed row's second floor and where each floor's CPU a frame goes.
void reportSecondFloor(const RoadFigures& ours, const char* floorName, const RoadFigures& ring, const RoadFigures& hot) {
    fmt::print("        = {:4.2f} x {} ({:5.0f} us; last byte to last opened p50/p95/p99 {:5.2f}/{:5.2f}/{:5.2f} ms; "
               "{:5.1f} wake-ups a frame; {:4.2f} of the body copied after it was opened)\n",
               ours.cpuPerFrame / ring.cpuPerFrame, floorName, ring.cpuPerFrame * 1e6, ring.latency.p50, ring.latency.p95,
               ring.latency.p99, ring.wakeUpsPerFrame, ring.copiedPerFrame);
    const auto split = [](const RoadFigures& floor) {
        return fmt::format("open {:4.0f}, first record's body copied {:4.0f}, recv() and the rest {:4.0f}", floor.openPerFrame * 1e6,
                           floor.firstCopyPerFrame * 1e6,
                           (floor.cpuPerFrame - floor.openPerFrame - floor.firstCopyPerFrame) * 1e6);
    };
    fmt::print("        us a frame: one hot buffer {}; ring of three {}; ours beyond the ring {:4.0f}\n", split(hot), split(ring),
               (ours.cpuPerFrame - ring.cpuPerFrame) * 1e6);
}

/// One row: `rounds` runs of the floor and the display after each other, so that a change in the
/// machine's load meets both alike; the round of the median ratio is shown, with the others' ratios.
/// A sealed row also measures its second floor, the ring of three frame-sized buffers, in each round.
void measureRow(const Cores& cores, const char* name, PictureSize size, bool sealed, const char* floorName, int rounds) {
    struct Round {
        RoadFigures floor;
        RoadFigures ring;
        RoadFigures ours;
        RoadFigures oneThread;
        double ratio() const { return ours.cpuPerFrame / floor.cpuPerFrame; }
        double ringRatio() const { return ring.cpuPerFrame > 0 ? ours.cpuPerFrame / ring.cpuPerFrame : 0.0; }
    };
    std::vector<Round> runs;
    for (int round = 0; round < rounds; ++round) {
        Round run;
        run.floor = floorOf(cores, size, sealed);
        if (sealed) {
            run.ring = floorOf(cores, size, sealed, FloorPlaces::surfaceRing);
        }
        run.ours = throughDisplay(cores, size, sealed);
        if (sealed) {
            run.oneThread = throughDisplay(cores, size, sealed, 1);
        }
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), [](const Round& a, const Round& b) { return a.ratio() < b.ratio(); });
    const auto& median = runs[runs.size() / 2];
    report(name, median.ours, sealed ? "recv() + open into one hot buffer" : floorName, median.floor);
    if (sealed) {
        reportSecondFloor(median.ours, "recv() + open into a ring of three frames", median.ring, median.floor);
        // The same road on an I/O pool of one thread: what the hand-offs between the pool's threads
        // cost (each completed read wakes the thread that runs it and the one that takes over the
        // wait on the sockets).
        fmt::print("        on one I/O thread instead of two: CPU {:6.0f} us a frame = {:4.2f} x the ring of three; {:5.1f} "
                   "wake-ups a frame\n",
                   median.oneThread.cpuPerFrame * 1e6, median.oneThread.cpuPerFrame / median.ring.cpuPerFrame,
                   median.oneThread.wakeUpsPerFrame);
    }
    if (runs.size() > 1) {
        std::string ratios;
        std::string ringRatios;
        for (const auto& run : runs) {
            ratios += fmt::format("{}{:4.2f}", ratios.empty() ? "" : ", ", run.ratio());
            ringRatios += fmt::format("{}{:4.2f}", ringRatios.empty() ? "" : ", ", run.ringRatio());
        }
        if (sealed) {
            fmt::print("        CPU ratio of each round: {} (one hot buffer); {} (ring of three)\n", ratios, ringRatios);
        } else {
            fmt::print("        CPU ratio of each round: {}\n", ratios);
        }
    }
}

/// One H.264 stream of the stage: made once by ffmpeg's x264 from its test source, kept in the
/// temporary folder.
struct H264Stream {
    const char* name;
    PictureSize size;
    int rate;
    int frames;
    int keyInterval;
};
constexpr H264Stream h264Hd{"H.264", hd, 60, 240, 60};
constexpr H264Stream h264Uhd{"H.264 4k", uhd, 30, 120, 30};

/// CPU seconds a frame of every thread of the process while the display's decoding session decodes
/// the stream's access units once, from a session of its own.
double decodeOnce(const std::vector<ov::video::AnnexB::H264AccessUnit>& units,
                  const std::shared_ptr<const ov::CompressedFormatDescription>& format, PictureSize size, int threads,
                  std::vector<double>& decodeMs) {
    ov::QuietLogSink log;
    ov::video::PictureDecodingSession session(log, threads);
    const double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (const auto& unit : units) {
        ov::video::SampleParts part;
        part.format = format;
        part.accessUnit = unit.lengthPrefixed;
        part.standsAlone = unit.isIDR;
        part.pictureSize = {size.width, size.height};
        const auto begun = Clock::now();
        auto answer = session.decode(part);
        decodeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
    }
    return (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start) / static_cast<double>(units.size());
}

/// CPU seconds a frame of libavcodec alone decoding the same access units in this process: a
/// decoder opened as the session opens its own, each unit handed over in start-code form (made
/// beforehand, as a demuxer's packet is; libavcodec copies it in) and each picture let go at once,
/// in the decoder's own buffers. What the session spends beyond this is its own.
double libavcodecOnce(const std::vector<ov::video::AnnexB::H264AccessUnit>& units, const ov::CompressedFormatDescription& format,
                      int threads) {
    std::vector<std::vector<std::uint8_t>> packets;
    for (const auto& unit : units) {
        packets.push_back(ov::video::AnnexB::fromLengthPrefixed(unit.lengthPrefixed, 4));
        packets.back().resize(packets.back().size() + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    auto opened = ov::video::DecompressionSessions::open(format, false, threads);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double perFrame = 0;
    if (opened.context != nullptr && packet != nullptr && frame != nullptr) {
        const double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (auto& bytes : packets) {
            packet->data = bytes.data();
            packet->size = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
            if (avcodec_send_packet(opened.context, packet) >= 0 && avcodec_receive_frame(opened.context, frame) >= 0) {
                av_frame_unref(frame);
            }
        }
        perFrame = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start) / static_cast<double>(units.size());
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    ov::video::DecompressionSessions::close(opened.context);
    return perFrame;
}

/// ffmpeg decoding the same file on the display's cores with the same thread count: its user and
/// system time a frame, from -benchmark (which leaves its start-up out); 0 when it cannot run.
double ffmpegOnce(const Cores& cores, const std::filesystem::path& path, int threads, int frames) {
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &cores.display)) {
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
        }
    }
    const auto command = fmt::format("taskset -c {} ffmpeg -hide_banner -benchmark -threads {} -thread_type slice -i {} -f null - 2>&1",
                                     list, threads, path.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    if (pipe != nullptr) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    const auto utime = output.find("utime=");
    const auto stime = output.find("stime=");
    return utime == std::string::npos || stime == std::string::npos
               ? 0
               : (std::atof(output.c_str() + utime + 6) + std::atof(output.c_str() + stime + 6)) / frames;
}

/// The H.264 stage: the stream decoded by the display's decoding session on the display's cores,
/// CPU a frame of every thread, against ffmpeg on the same file, cores and threads; `rounds` times
/// the floor and the display after each other, the round of the median ratio shown with the others'.
void h264Stage(const Cores& cores, const H264Stream& stream, int rounds) {
    const auto path = std::filesystem::temp_directory_path() /
                      fmt::format("orvane-bench-road-{}x{}-{}.264", stream.size.width, stream.size.height, stream.rate);
    if (!std::filesystem::exists(path)) {
        std::system(fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size={}x{}:rate={} -frames:v {} "
                                "-c:v libx264 -bf 0 -g {} -pix_fmt yuv420p {} >/dev/null 2>&1",
                                stream.size.width, stream.size.height, stream.rate, stream.frames, stream.keyInterval,
                                path.string())
                        .c_str());
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto units = ov::video::AnnexB::cutH264(bytes);
    if (units.empty()) {
        fmt::print("{}  the ffmpeg command line could not make the stream\n", stream.name);
        return;
    }
    const int threads = cores.displayCount;
    const auto section = ov::wire::ParameterSetSection::encode(units[0].parameterSets);
    const auto format = std::get<std::shared_ptr<const ov::CompressedFormatDescription>>(ov::video::CompressedSampleBuilder::makeFormat(
        ov::CompressedCodec::h264, section, static_cast<std::uint8_t>(units[0].parameterSets.size()), 4, {}));
    struct Round {
        double floor = 0;
        double ours = 0;
        double libavcodec = 0;
        std::vector<double> decodeMs;
        double ratio() const { return floor > 0 ? ours / floor : 0.0; }
    };
    std::vector<Round> runs;
    for (int round = 0; round < rounds; ++round) {
        Round run;
        run.floor = ffmpegOnce(cores, path, threads, static_cast<int>(units.size()));
        run.ours = decodeOnce(units, format, stream.size, threads, run.decodeMs);
        run.libavcodec = libavcodecOnce(units, *format, threads);
        runs.push_back(std::move(run));
    }
    std::sort(runs.begin(), runs.end(), [](const Round& a, const Round& b) { return a.ratio() < b.ratio(); });
    const auto& median = runs[runs.size() / 2];
    const auto decode = Percentiles::of(median.decodeMs);
    fmt::print("{:<8} {} frames of {}x{} at {} on {} threads; CPU {:6.0f} us a frame = {:4.2f} x ffmpeg -threads {} -f null "
               "({:5.0f} us); decode p50/p95/p99 {:5.2f}/{:5.2f}/{:5.2f} ms\n",
               stream.name, units.size(), stream.size.width, stream.size.height, stream.rate, threads, median.ours * 1e6,
               median.ratio(), threads, median.floor * 1e6, decode.p50, decode.p95, decode.p99);
    // The split: libavcodec's own decode in this process, and the session beyond it, as the median
    // over the rounds of the two measured after each other.
    std::vector<double> beyond;
    for (const auto& run : runs) {
        beyond.push_back(run.libavcodec > 0 ? run.ours / run.libavcodec : 0.0);
    }
    std::sort(beyond.begin(), beyond.end());
    fmt::print("         libavcodec alone in this process {:6.0f} us a frame; the session {:4.2f} x that (median of the rounds)\n",
               median.libavcodec * 1e6, beyond[beyond.size() / 2]);
    if (runs.size() > 1) {
        std::string ratios;
        for (const auto& run : runs) {
            ratios += fmt::format("{}{:4.2f}", ratios.empty() ? "" : ", ", run.ratio());
        }
        fmt::print("         CPU ratio of each round: {}\n", ratios);
    }
}

} // namespace

int main(int argc, char** argv) {
    // `raw` leaves the H.264 stage out, for counting the raw road's system calls (strace -f -c).
    const bool rawOnly = argc > 1 && std::string(argv[1]) == "raw";
    // `h264` runs the H.264 stage alone, for profiling it (perf record -g).
    const bool h264Only = argc > 1 && std::string(argv[1]) == "h264";
    // `sealed` runs the sealed row alone, for profiling the sealed receive.
    const bool sealedOnly = argc > 1 && std::string(argv[1]) == "sealed";
    // Each raw row is measured this many times, floor and display after each other (`rounds=N`).
    int rounds = 3;
    for (int argument = 1; argument < argc; ++argument) {
        if (std::string(argv[argument]).starts_with("rounds=")) {
            rounds = std::max(1, std::atoi(argv[argument] + 7));
        }
    }
    const auto cores = Cores::split();
    if (!cores) {
        fmt::print("run pinned to at least three cores, e.g. taskset -c 4-8 bench_picture_road\n");
        return 1;
    }
    // Every thread made from here on (the I/O pool, the presenter, the floors' receivers) starts on
    // the display's cores; the senders move to theirs.
    pinThisThread(cores->display);
    double load[3] = {};
    if (getloadavg(load, 3) == 3) {
        fmt::print("load average {:.2f} {:.2f} {:.2f} on {} processors\n", load[0], load[1], load[2],
                   std::thread::hardware_concurrency());
    }
    fmt::print("NV12 raw frames at 60 a second, {} a run; the display on {} cores, the sender on one more\n", framesPerRun,
               cores->displayCount);
    if (sealedOnly) {
        measureRow(*cores, "sealed", hd, true, "recv() + open", rounds);
        return 0;
    }
    if (!h264Only) {
        measureRow(*cores, "plain", hd, false, "recv()", rounds);
        measureRow(*cores, "sealed", hd, true, "recv() + open", rounds);
        measureRow(*cores, "plain4k", uhd, false, "recv()", rounds);
    }
    if (!rawOnly) {
        h264Stage(*cores, h264Hd, rounds);
        h264Stage(*cores, h264Uhd, rounds);
    }
    return 0;
}
