#include "transport/admission/SealedAdmission.h"

#include "core/logging/LogSink.h"
#include "ports/identity/ConnectionIdentity.h"
#include "transport/admission/JoinHandshake.h"
#include "transport/admission/SessionPeer.h"
#include "transport/admission/SessionTable.h"
#include "transport/sealing/SealedChannel.h"
#include "transport/sealing/SealingFailure.h"

namespace ov {

using wire::ConnectionPreamble;
using wire::PreambleSecurity;

SealedAdmission::SealedAdmission(const ListenerSecurity& security, LogSink& log, KeyUpdateLimits limits)
    : requiresEncryption_(security.requiresEncryption), limits_(limits) {
    if (security.identitySeed && security.installationID) {
        try {
            identity_ = std::make_shared<const DisplayIdentity>(*security.identitySeed, *security.installationID);
        } catch (const SealingFailure&) {
            log.warning(LogCategory::transport, "This display's connection identity is unusable: sealed offers are closed");
        }
    }
}

PreambleVetting SealedAdmission::vet(std::span<const std::uint8_t> bytes, SessionTable& sessions) const {
    std::optional<ConnectionPreamble> preamble;
    try {
        preamble = ConnectionPreamble::decode(bytes, wire::WireRole::computer);
    } catch (const std::exception&) {
        return {PreambleVetting::Refuse{}};
    }
    if (preamble->channel.which == wire::ChannelKind::Case::clipboard) {
        return {PreambleVetting::Refuse{}};
    }
    if (!preamble->security) {
        return {PreambleVetting::Admit{*preamble}};
    }
    const auto versions = wire::ProtocolVersions::thisBuild();
    if (std::holds_alternative<PreambleSecurity::JoinOffer>(preamble->security->value)) {
        const auto session = sessions.session(preamble->sessionToken);
        if (!session || !session->secret) {
            return {PreambleVetting::Admit{*preamble}};
        }
        try {
            auto joined = DisplayJoinHandshake::answer(bytes, *session->secret, versions);
            return {PreambleVetting::Join{
                *preamble, JoinChallenge{session->peer, std::move(joined.answer), std::make_shared<SealedChannel>(joined.keys, limits_)}}};
        } catch (const SealingFailure&) {
            return {PreambleVetting::Refuse{}};
        }
    }
    if (const auto* offer = std::get_if<PreambleSecurity::FilesOffer>(&preamble->security->value)) {
        const auto session = sessions.session(preamble->sessionToken);
        if (!session) {
            return {PreambleVetting::Refuse{}};
        }
        if (!identity_) {
            return {PreambleVetting::Decline{"this display has no usable connection identity"}};
        }
        const auto filesKey = session->peer->filesKey();
        if (!session->peer->admitsFilesConnection() || !filesKey) {
            // The session lets files in only for a computer that named its files key in its greeting
            // and that this display shows (or sets up), while file sharing is on.
            return {PreambleVetting::Decline{"its session admits no files connection now: file sharing is off, the "
                                             "computer named no files key, or it is not shown on this display yet"}};
        }
        if (!std::equal(filesKey->bytes.begin(), filesKey->bytes.end(), offer->identity.bytes.begin(),
                        offer->identity.bytes.end())) {
            return {PreambleVetting::Decline{"it offers a key other than the one its computer named in its greeting"}};
        }
        try {
            auto handshake = FilesHandshake::answer(bytes, *identity_, versions);
            auto sealing = std::make_shared<SealedChannel>(handshake.keys, limits_);
            return {PreambleVetting::Files{FilesChallenge{*preamble, session->peer, std::move(handshake), std::move(sealing)}}};
        } catch (const SealingFailure&) {
            return {PreambleVetting::Refuse{}};
        }
    }
    return {PreambleVetting::Admit{*preamble}};
}

// The admitting side's rule (`ConnectionSecurityPolicy::displayAdmission`: plain unless encryption
// is required, sealed for a session offer, "encryption required" for a sealable computer that offers
// less), made stricter on purpose: while encryption is required, no connection is admitted in
// plain whatever versions it names (the older rule let a computer below the sealing version in
// plain, and a session in plain carries picture and input unsealed); such a computer is closed
// with the "encryption required" answer, where the policy would refuse it as incompatible; and a
// security part that is not a session offer counts as none.
ControlAdmission SealedAdmission::control(const ConnectionPreamble& preamble, std::span<const std::uint8_t> bytes) const {
    const auto versions = wire::ProtocolVersions::thisBuild();
    auto plainAnswer = ConnectionPreamble{versions, preamble.sessionToken, wire::ChannelKind::control(), std::nullopt}.encoded();
    auto refusingAnswer =
        ConnectionPreamble{versions, preamble.sessionToken, wire::ChannelKind::control(), PreambleSecurity::encryptionRequired()}
            .encoded();

    if (preamble.versions.current < preamble.versions.oldestUnderstood) {
        return {ControlAdmission::Close{std::move(plainAnswer)}};
    }
    const auto* offer = preamble.security ? std::get_if<PreambleSecurity::SessionOffer>(&preamble.security->value) : nullptr;
    if (offer == nullptr) {
        // A computer below the sealing version cannot seal, but while encryption is required it is
        // refused all the same: admitting it would leave the session in plain.
        if (!requiresEncryption_) {
            return {ControlAdmission::Admit{std::move(plainAnswer), SessionProtection{SessionProtection::Plain{}}}};
        }
        return {ControlAdmission::Close{std::move(refusingAnswer)}};
    }
    if (offer->sealsData || !requiresEncryption_) {
        return sealedControlAnswer(bytes, std::move(plainAnswer));
    }
    return {ControlAdmission::Close{std::move(refusingAnswer)}};
}

ControlAdmission SealedAdmission::sealedControlAnswer(std::span<const std::uint8_t> bytes,
                                                      std::vector<std::uint8_t> plainAnswer) const {
    if (!identity_) {
        return {ControlAdmission::Close{std::move(plainAnswer)}};
    }
    try {
        auto result = DisplaySessionHandshake::answer(bytes, *identity_, wire::ProtocolVersions::thisBuild());
        return {ControlAdmission::Admit{std::move(result.answer),
                                        SessionProtection{SessionProtection::Records{std::move(result.session), limits_}}}};
    } catch (const SealingFailure&) {
        return {ControlAdmission::Close{std::move(plainAnswer)}};
    }
}

} // namespace ov
