#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

/// Why a pairing offer ended.
enum class PairingOfferEnd { paired, expired, attemptsSpent, closed, declined, deviceLinked, failed };
template <>
struct EnumTokens<PairingOfferEnd> {
    static constexpr std::array<std::string_view, 7> tokens{"paired",   "expired",      "attemptsSpent", "closed",
                                                            "declined", "deviceLinked", "failed"};
};
OV_DECLARE_STORED_ENUM(PairingOfferEnd);

/// The answer to a device that arrives on the offer.
enum class PairingArrival { ask, used, expired, deviceLimit };
template <>
struct EnumTokens<PairingArrival> {
    static constexpr std::array<std::string_view, 4> tokens{"ask", "used", "expired", "deviceLimit"};
};
OV_DECLARE_STORED_ENUM(PairingArrival);

struct PairingDigitsOutcome {
    enum class Kind { paired, wrong, notAsked };
    Kind kind = Kind::notAsked;
    std::int64_t attemptsLeft = 0; ///< `wrong` only

    static constexpr PairingDigitsOutcome paired() noexcept { return {Kind::paired, 0}; }
    static constexpr PairingDigitsOutcome wrong(std::int64_t attemptsLeft) noexcept { return {Kind::wrong, attemptsLeft}; }
    static constexpr PairingDigitsOutcome notAsked() noexcept { return {Kind::notAsked, 0}; }

    friend constexpr bool operator==(const PairingDigitsOutcome& a, const PairingDigitsOutcome& b) noexcept {
        return a.kind == b.kind && (a.kind != Kind::wrong || a.attemptsLeft == b.attemptsLeft);
    }
};

/// One time-limited pairing offer to a remote device: one device at a time is asked for the
/// digits, with a bounded number of entries, and the offer closes after 600 s. The caller compares
/// the digits and passes every instant in; the policy owns no timer.
class PairingOfferPolicy {
public:
    PairingOfferPolicy() = default;

    /// An offer opens only while no device is linked.
    static constexpr bool canOpen(std::int64_t linkedDevices) noexcept { return linkedDevices == 0; }

    bool open(MonotonicInstant now, std::int64_t linkedDevices) noexcept;
    bool isOpen(MonotonicInstant now) const noexcept { return expiresAt_ && now < *expiresAt_; }
    PairingArrival arrive(const InstallationID& device, bool isPaired, std::int64_t pairedDevices,
                          MonotonicInstant now) noexcept;
    PairingDigitsOutcome enter(bool correct, MonotonicInstant now) noexcept;
    void leave(const InstallationID& device) noexcept;
    void expire(MonotonicInstant now) noexcept;
    void finish(PairingOfferEnd cause) noexcept;

    const std::optional<MonotonicInstant>& expiresAt() const noexcept { return expiresAt_; }
    std::int64_t attemptsLeft() const noexcept { return attemptsLeft_; }
    const std::optional<PairingOfferEnd>& end() const noexcept { return end_; }
    const std::optional<InstallationID>& asking() const noexcept { return asking_; }

    friend bool operator==(const PairingOfferPolicy&, const PairingOfferPolicy&) = default;

private:
    void close(PairingOfferEnd cause) noexcept;

    std::optional<MonotonicInstant> expiresAt_;
    std::int64_t attemptsLeft_ = 0;
    std::optional<PairingOfferEnd> end_;
    std::optional<InstallationID> asking_;
};

} // namespace ov

template <>
struct std::hash<ov::PairingOfferEnd> : ov::TokenHash<ov::PairingOfferEnd> {};
template <>
struct std::hash<ov::PairingArrival> : ov::TokenHash<ov::PairingArrival> {};
template <>
struct std::hash<ov::PairingOfferPolicy> {
    std::size_t operator()(const ov::PairingOfferPolicy& p) const noexcept {
        return ov::hashValues(p.expiresAt(), p.attemptsLeft(), p.end(), p.asking());
    }
};
