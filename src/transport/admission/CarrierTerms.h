#pragma once

#include "transport/admission/AdmissionTerms.h"

#include <memory>

namespace ov {

class LogSink;

/// The admission terms of a carrier: a link that delivers its own byte channels and may protect
/// them itself. Preambles carry no security part there; sessions are protected by the carrier or
/// not at all, and no secret is ever recorded, so data connections attach by token alone and files
/// connections (which must prove a key) are always closed.
class CarrierTerms final : public AdmissionTerms {
public:
    /// `protection` is `Carrier` when the carrier protects its channels, else `Plain`.
    CarrierTerms(SessionProtection protection, std::shared_ptr<LogSink> log);

    const SessionProtection& protection() const noexcept { return protection_; }

    /// Admits a well-formed 28-byte preamble; a clipboard channel only over a protected carrier.
    /// The session table is not consulted.
    PreambleVetting vet(std::span<const std::uint8_t> bytes, SessionTable& sessions) const override;
    /// Always admits, answering with this build's versions and the carrier's protection.
    ControlAdmission control(const wire::ConnectionPreamble& preamble, std::span<const std::uint8_t> bytes) const override;

private:
    SessionProtection protection_;
    std::shared_ptr<LogSink> log_;
};

} // namespace ov
