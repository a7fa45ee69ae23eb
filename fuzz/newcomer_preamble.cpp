// Feeds arbitrary bytes to a newcomer's preamble exchange, in the pieces a connection might
// deliver, and vets whatever complete preamble comes out against a listener that holds one live
// sealed session and an identity: nothing outside the preamble's 256 bytes may ever be kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"
#include "transport/admission/Newcomer.h"
#include "transport/admission/SealedAdmission.h"
#include "transport/admission/SessionPeer.h"
#include "transport/admission/SessionTable.h"

#include <asio/io_context.hpp>

namespace {

using namespace ov;

/// A channel that answers each receive from the fuzz input, at most `piece` bytes at a time.
class InputChannel final : public ByteChannel {
public:
    InputChannel(std::span<const std::uint8_t> input, std::size_t piece) : input_(input), piece_(piece) {}
    asio::any_io_executor queue() const override { return io_.get_executor(); }
    std::optional<NetworkInterfaceID> interface() const override { return std::nullopt; }
    std::optional<InterfaceMedium> interfaceMedium() const override { return std::nullopt; }
    bool deniesLocalNetwork() const override { return false; }
    void route(ChannelHandlers) override {}
    void start() override {}
    void cancel() override {}
    void send(ChannelBytes, Processed) override {}
    void sendParts(std::vector<ChannelBytes>, Processed) override {}
    void receiveExactly(std::size_t count, ReceiveHandler handler) override {
        ChannelBytes bytes;
        while (bytes.size() < count && !input_.empty()) {
            const auto take = std::min({count - bytes.size(), piece_, input_.size()});
            bytes.insert(bytes.end(), input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(take));
            input_ = input_.subspan(take);
        }
        const bool isFinal = input_.empty() && bytes.size() < count;
        handler(ChannelReceived<ChannelBytes>{bytes.empty() ? std::nullopt : std::optional(std::move(bytes)), isFinal, std::nullopt});
    }
    void receiveUpTo(std::size_t count, ReceiveHandler handler) override { receiveExactly(count, std::move(handler)); }

private:
    mutable asio::io_context io_;
    std::span<const std::uint8_t> input_;
    std::size_t piece_;
};

struct QuietLog final : LogSink {
    void record(LogEntry) override {}
};

struct LiveSession final : SessionPeer {
    wire::SessionToken sessionToken() const override { return *wire::SessionToken::fromBytes(std::array<std::uint8_t, 16>{1}); }
    bool isControlSealed() const override { return true; }
    bool isControlClosed() const override { return false; }
    void closeControl(const ConnectionClosureCause&) override {}
    bool admitsFilesConnection() const override { return true; }
    std::optional<PeerIdentityKey> filesKey() const override { return PeerIdentityKey{std::vector<std::uint8_t>(32, 7)}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static QuietLog log;
    static SessionTable sessions;
    static const SealedAdmission admission = [] {
        ListenerSecurity security;
        security.requiresEncryption = true;
        security.identitySeed = ConnectionIdentitySeed{std::vector<std::uint8_t>(32, 3)};
        security.installationID = InstallationID::random();
        sessions.admit(std::make_shared<LiveSession>(), SessionSecret{}, log);
        return SealedAdmission(security, log);
    }();

    const std::size_t piece = 1 + data[0] % 64;
    InputChannel channel(std::span(data + 1, size - 1), piece);
    PreambleExchange::readPreamble(channel, [](PreambleExchange::Outcome outcome) {
        if (const auto* read = std::get_if<PreambleExchange::Preamble>(&outcome)) {
            if (read->bytes.size() > wire::ConnectionPreamble::maximumLength) {
                __builtin_trap();
            }
            const auto vetting = admission.vet(read->bytes, sessions);
            if (const auto* admit = std::get_if<PreambleVetting::Admit>(&vetting.value)) {
                (void)admission.control(admit->preamble, read->bytes);
            }
        }
    });
    return 0;
}
