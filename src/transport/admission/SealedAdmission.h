#pragma once

#include "transport/admission/DisplayIdentity.h"
#include "transport/admission/DisplaySessionHandshake.h"
#include "transport/admission/AdmissionTerms.h"
#include "transport/admission/PreambleVetting.h"

#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace ov {

class LogSink;
class SessionTable;
struct ListenerSecurity;

/// The display's policy for the security part of connection preambles, built from the listener
/// security. Immutable: the listener replaces the whole value when the security changes.
///
/// When encryption is required no computer is admitted in plain, whatever version it states: a
/// computer too old to seal is answered `encryptionRequired` and closed like one that could seal
/// but did not offer to.
class SealedAdmission final : public AdmissionTerms {
public:
    /// No encryption required and no identity: the admission before any security is set.
    static SealedAdmission plain() { return SealedAdmission(); }
    /// Every sealed connection it admits replaces its keys at `limits`.
    SealedAdmission(const ListenerSecurity& security, LogSink& log, KeyUpdateLimits limits = KeyUpdateLimits::standard());

    bool requiresEncryption() const noexcept { return requiresEncryption_; }
    bool hasIdentity() const noexcept { return identity_ != nullptr; }

    /// The verdict on a newcomer's whole preamble.
    PreambleVetting vet(std::span<const std::uint8_t> bytes, SessionTable& sessions) const override;
    /// The decision on a proven control connection.
    ControlAdmission control(const wire::ConnectionPreamble& preamble, std::span<const std::uint8_t> bytes) const override;

private:
    SealedAdmission() = default;
    ControlAdmission sealedControlAnswer(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t> plainAnswer) const;

    bool requiresEncryption_ = false;
    std::shared_ptr<const DisplayIdentity> identity_;
    KeyUpdateLimits limits_ = KeyUpdateLimits::standard();
};

} // namespace ov
