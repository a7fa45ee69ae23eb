#pragma once

#include "transport/admission/DisplaySessionHandshake.h"
#include "transport/admission/PreambleVetting.h"
#include "wire/framing/ConnectionPreamble.h"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace ov {

class SessionTable;

/// How a session's control connection is protected.
struct SessionProtection {
    struct Records {
        EstablishedSession session;
        /// When the control connection's keys are replaced.
        KeyUpdateLimits limits = KeyUpdateLimits::standard();
    };
    struct Plain {};
    /// The carrier protects the link itself: the session counts as sealed, with no keys of its own.
    struct Carrier {};
    std::variant<Records, Plain, Carrier> value;
};

/// The decision on a proven control connection.
struct ControlAdmission {
    /// Send `answer`, then run the session.
    struct Admit {
        std::vector<std::uint8_t> answer;
        SessionProtection protection;
    };
    /// Send `after`, then close the connection.
    struct Close {
        std::vector<std::uint8_t> after;
    };
    std::variant<Admit, Close> value;
};

/// The policy a router admits proven connections by: the listener's sealed admission, or the
/// simpler terms of a carrier that protects (or not) its own channels. Implementations are
/// immutable values, safe to call from any thread.
class AdmissionTerms {
public:
    virtual ~AdmissionTerms() = default;
    /// The verdict on a newcomer's whole preamble, while it waits.
    virtual PreambleVetting vet(std::span<const std::uint8_t> bytes, SessionTable& sessions) const = 0;
    /// The decision on a proven control connection.
    virtual ControlAdmission control(const wire::ConnectionPreamble& preamble, std::span<const std::uint8_t> bytes) const = 0;

protected:
    AdmissionTerms() = default;
    AdmissionTerms(const AdmissionTerms&) = default;
    AdmissionTerms& operator=(const AdmissionTerms&) = default;
};

} // namespace ov
