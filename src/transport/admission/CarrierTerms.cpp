/*
 * Judges a carrier's newcomers by preamble length, decodability and channel kind alone, without
 * looking at existing sessions. Control connections are then answered with a preamble of this
 * build and given the protection fixed at construction.
 */
#include "transport/admission/CarrierTerms.h"

#include "core/logging/LogSink.h"

namespace ov {

using wire::ConnectionPreamble;

CarrierTerms::CarrierTerms(SessionProtection protection, std::shared_ptr<LogSink> log)
    : protection_(std::move(protection)), log_(std::move(log)) {}

PreambleVetting CarrierTerms::vet(std::span<const std::uint8_t> bytes, SessionTable&) const {
    // The length must match exactly, so extra bytes end the stream before anything is decoded.
    if (bytes.size() != ConnectionPreamble::encodedLength) {
        log_->warning(LogCategory::transport,
                      "Closed a stream of a carrier: its preamble carries a security extension, a protocol violation there");
        return {PreambleVetting::Refuse{}};
    }
    std::optional<ConnectionPreamble> preamble;
    try {
        // Decoding reports malformed bytes by throwing, which becomes a refusal here so that the
        // exception does not reach the caller.
        preamble = ConnectionPreamble::decode(bytes, wire::WireRole::computer);
    } catch (const std::exception&) {
        return {PreambleVetting::Refuse{}};
    }
    if (preamble->channel.which == wire::ChannelKind::Case::clipboard &&
        std::holds_alternative<SessionProtection::Plain>(protection_.value)) {
        return {PreambleVetting::Refuse{}};
    }
    return {PreambleVetting::Admit{std::move(*preamble)}};
}

ControlAdmission CarrierTerms::control(const ConnectionPreamble& preamble, std::span<const std::uint8_t>) const {
    // The answer repeats the newcomer's session token, tying it to the session that was asked for.
    auto answer = ConnectionPreamble{wire::ProtocolVersions::thisBuild(), preamble.sessionToken, wire::ChannelKind::control(), std::nullopt}
                      .encoded();
    return {ControlAdmission::Admit{std::move(answer), protection_}};
}

} // namespace ov
