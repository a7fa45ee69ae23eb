// A newcomer's preamble exchange, vetting and proofs against a listener that holds one live sealed
// session (with its join secret and admitted files key) and an identity. The first byte's low six
// bits pick the size of the receives, its top two bits what the rest is:
// - 0 or 3: the connection's bytes as they are;
// - 1: an honest join offer for the channel kind of the second byte, then the join proof made from
//   the display's answer;
// - 2: an honest files offer from the admitted key, then the files proof made from the answer.
// In modes 1 and 2 the rest of the input is added byte by byte onto the proof, and a second byte
// with its top bit set cuts the proof to the low seven bits' length, so honest, damaged and short
// proofs are all reached. Nothing outside the preamble's 256 bytes may be kept, an honest proof
// must prove, and the newcomer settles exactly once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>

#include "core/concurrency/ClockService.h"
#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"
#include "transport/admission/FilesHandshake.h"
#include "transport/admission/Newcomer.h"
#include "transport/admission/SealedAdmission.h"
#include "transport/admission/SessionPeer.h"
#include "transport/admission/SessionTable.h"
#include "transport/computer/ComputerHandshakes.h"
#include "transport/sealing/RecordSealer.h"
#include "transport/sealing/SealingFailure.h"
#include "wire/framing/ConnectionPreamble.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace {

using namespace ov;
using Bytes = std::vector<std::uint8_t>;

/// Answers each receive from what it holds, at most `piece` bytes at a time; hands what the
/// newcomer sends to `onSent`, which may add the computer's reply.
class InputChannel final : public ByteChannel {
public:
    InputChannel(asio::any_io_executor queue, std::size_t piece) : queue_(std::move(queue)), piece_(piece) {}
    asio::any_io_executor queue() const override { return queue_; }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return std::nullopt; }
    bool deniesLocalNetwork() const override { return false; }
    void route(ChannelHandlers handlers) override { handlers_ = std::move(handlers); }
    void start() override {
        if (handlers_.state) {
            handlers_.state(ChannelState{ChannelState::Ready{}});
        }
    }
    void cancel() override {
        cancelled = true;
        handlers_ = {};
    }
    void send(ChannelBytes bytes, Processed processed) override {
        if (onSent) {
            onSent(bytes);
        }
        processed(std::nullopt);
    }
    void sendParts(std::vector<ChannelBytes> parts, Processed processed) override {
        ChannelBytes all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        send(std::move(all), std::move(processed));
    }
    void receiveExactly(std::size_t count, ReceiveHandler handler) override {
        if (cancelled) {
            return;
        }
        ReceivedBytes bytes;
        while (bytes.size() < count && !input.empty()) {
            const auto take = std::min({count - bytes.size(), piece_, input.size()});
            bytes.insert(bytes.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(take));
            input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(take));
        }
        const bool isFinal = input.empty() && bytes.size() < count;
        handler(ChannelReceived<ReceivedBytes>{bytes.empty() ? std::nullopt : std::optional(std::move(bytes)), isFinal,
                                              std::nullopt});
    }
    void receiveUpTo(std::size_t count, ReceiveHandler handler) override { receiveExactly(count, std::move(handler)); }

    std::deque<std::uint8_t> input;
    std::function<void(const ChannelBytes&)> onSent;
    bool cancelled = false;

private:
    asio::any_io_executor queue_;
    std::size_t piece_;
    ChannelHandlers handlers_;
};

/// A clock whose deadlines never come within one input.
class StillClock final : public ClockService {
public:
    MonotonicInstant now() const override { return MonotonicInstant{1'000}; }
    WallClockDate wallTime() const override { return {}; }
    asio::awaitable<void> sleep(MonotonicInstant) override {
        asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await never.async_wait(asio::use_awaitable);
    }
};

struct QuietLog final : LogSink {
    void record(LogEntry) override {}
};

const wire::SessionToken sessionToken = *wire::SessionToken::fromBytes(std::array<std::uint8_t, 16>{1});
const SessionSecret sessionSecret{crypto::SymmetricKey{4}};
const ConnectionIdentitySeed computerSeed{Bytes(32, 9)};

PeerIdentityKey computerKey() {
    const FilesHandshake::Offer offer(sessionToken, computerSeed, wire::ProtocolVersions::thisBuild());
    const auto preamble = wire::ConnectionPreamble::decode(offer.preamble(), wire::WireRole::computer);
    const auto& files = std::get<wire::PreambleSecurity::FilesOffer>(preamble.security->value);
    return *PeerIdentityKey::fromBytes(Bytes(files.identity.bytes.begin(), files.identity.bytes.end()));
}

struct LiveSession final : SessionPeer {
    wire::SessionToken sessionToken() const override { return ::sessionToken; }
    bool isControlSealed() const override { return true; }
    bool isControlClosed() const override { return false; }
    std::optional<PeerIPAddress> peerAddress() const override { return std::nullopt; }
    std::optional<ConnectionSource> peerSource() const override { return std::nullopt; }
    bool hasGreeted() const override { return true; }
    void closeControl(const ConnectionClosureCause&) override {}
    bool admitsFilesConnection() const override { return true; }
    std::optional<PeerIdentityKey> filesKey() const override { return key; }
    PeerIdentityKey key = computerKey();
};

/// The proof with the input added onto it and, when asked, cut short. True when it stayed honest.
bool damage(Bytes& proof, std::uint8_t cut, std::span<const std::uint8_t> rest) {
    bool honest = true;
    for (std::size_t i = 0; i < std::min(rest.size(), proof.size()); ++i) {
        proof[i] = static_cast<std::uint8_t>(proof[i] + rest[i]);
        honest = honest && rest[i] == 0;
    }
    if ((cut & 0x80U) != 0U && (cut & 0x7FU) < proof.size()) {
        proof.resize(cut & 0x7FU);
        honest = false;
    }
    return honest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static QuietLog log;
    static SessionTable sessions;
    static const SealedAdmission admission = [] {
        ListenerSecurity security;
        security.requiresEncryption = true;
        security.identitySeed = ConnectionIdentitySeed{Bytes(32, 3)};
        security.installationID = InstallationID::random();
        sessions.admit(std::make_shared<LiveSession>(), sessionSecret, log);
        return SealedAdmission(security, log);
    }();
    static StillClock clock;

    const std::size_t piece = 1 + data[0] % 64;
    const int mode = data[0] >> 6;
    const std::uint8_t second = data[1];
    const std::span<const std::uint8_t> rest(data + 2, size - 2);

    asio::io_context io;
    auto channel = std::make_shared<InputChannel>(io.get_executor(), piece);
    std::optional<computer::JoinOffer> join;
    std::optional<FilesHandshake::Offer> files;
    bool honest = false;
    if (mode == 1) {
        const wire::ChannelKind kinds[] = {wire::ChannelKind::video(second & 15U), wire::ChannelKind::sound(),
                                           wire::ChannelKind::camera(), wire::ChannelKind::microphone()};
        join.emplace(sessionToken, kinds[(second >> 4U) & 3U]);
        channel->input.assign(join->preamble().begin(), join->preamble().end());
        channel->onSent = [&](const ChannelBytes& answer) {
            try {
                RecordSealer sealer(join->keys(answer, sessionSecret).sending, KeyUpdateLimits::standard());
                auto proof = sealer.seal({}).bytes;
                honest = damage(proof, second, rest);
                channel->input.insert(channel->input.end(), proof.begin(), proof.end());
            } catch (const SealingFailure&) {
                __builtin_trap(); // the display's own answer to an honest offer must check out
            }
        };
    } else if (mode == 2) {
        files.emplace(sessionToken, computerSeed, wire::ProtocolVersions::thisBuild());
        channel->input.assign(files->preamble().begin(), files->preamble().end());
        channel->onSent = [&](const ChannelBytes& answer) {
            try {
                const auto session = files->verify(answer, std::nullopt, std::nullopt);
                RecordSealer sealer(session.keys.sending, KeyUpdateLimits::standard());
                auto proof = sealer.seal(session.proof).bytes;
                honest = damage(proof, second, rest);
                channel->input.insert(channel->input.end(), proof.begin(), proof.end());
            } catch (const SealingFailure&) {
                __builtin_trap();
            }
        };
    } else {
        channel->input.assign(data + 1, data + size);
    }

    int settlements = 0;
    bool proven = false;
    auto newcomer = Newcomer::make(channel, std::nullopt);
    newcomer->start(
        clock, io.get_executor(), MonotonicInstant{2'000},
        [](std::span<const std::uint8_t> bytes) {
            if (bytes.size() > wire::ConnectionPreamble::maximumLength) {
                __builtin_trap();
            }
            return admission.vet(bytes, sessions);
        },
        [&](const std::shared_ptr<Newcomer>&, Newcomer::Outcome outcome) {
            ++settlements;
            if (auto* done = std::get_if<Newcomer::Proven>(&outcome)) {
                proven = true;
                if (!done->join && !done->files) {
                    (void)admission.control(done->preamble, done->bytes);
                }
            }
        });
    io.restart();
    io.poll();
    // An honest offer for the first video stream or for files, with nothing added onto its proof,
    // is answered and proven: the seeds that say so reach both proofs.
    const bool honestOnly = size == 2 && second == 0;
    if (settlements > 1 || ((join || files) && (honest || honestOnly) && !proven)) {
        __builtin_trap();
    }
    if (auto settlement = newcomer->claimSettlement()) {
        settlement->watchdog.cancel();
    }
    return 0;
}
