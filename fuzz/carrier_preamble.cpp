// A carrier channel's preamble against the carrier's terms, protected or not (the first byte's low
// bit). An admitted preamble is a plain 28-byte one, never a clipboard of an unprotected carrier,
// and its control decision always admits with a plain answer for its own session token.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/logging/LogSink.h"
#include "transport/admission/CarrierTerms.h"
#include "transport/admission/SessionTable.h"
#include "wire/framing/ConnectionPreamble.h"

namespace {

struct QuietCarrierLog final : ov::LogSink {
    void record(ov::LogEntry) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov;
    if (size < 1) {
        return 0;
    }
    static SessionTable sessions;
    static const auto log = std::make_shared<QuietCarrierLog>();
    const bool isProtected = (data[0] & 1U) != 0U;
    const CarrierTerms terms(isProtected ? SessionProtection{SessionProtection::Carrier{}} : SessionProtection{SessionProtection::Plain{}},
                             log);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto vetting = terms.vet(bytes, sessions);
    const auto* admit = std::get_if<PreambleVetting::Admit>(&vetting.value);
    if (admit == nullptr) {
        return 0;
    }
    if (bytes.size() != wire::ConnectionPreamble::encodedLength || admit->preamble.security ||
        (!isProtected && admit->preamble.channel.which == wire::ChannelKind::Case::clipboard)) {
        __builtin_trap();
    }
    const auto decision = terms.control(admit->preamble, bytes);
    const auto* admitted = std::get_if<ControlAdmission::Admit>(&decision.value);
    if (admitted == nullptr) {
        __builtin_trap();
    }
    const auto answer = wire::ConnectionPreamble::decode(admitted->answer, wire::WireRole::display);
    if (answer.sessionToken != admit->preamble.sessionToken || answer.security) {
        __builtin_trap();
    }
    return 0;
}
