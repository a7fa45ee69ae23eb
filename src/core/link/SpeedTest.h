/*
 * Describes a display's speed test from not tested, through running, to a result or a failure.
 * `SpeedTestState` holds exactly one of these cases at a time, each with its own data, and is
 * built through its named factories. A finished test carries the measurement with the recommended
 * quality level, and the verdict for the user is worked out from that level on request. The hashes
 * at the end let these values serve as keys in unordered containers.
 */
#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/link/LinkMeasurement.h"
#include "core/quality/QualityLevel.h"
#include "core/time/BitRate.h"
#include "core/time/ProgressFraction.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <variant>

namespace ov {

/// The verdict shown to the user for a speed test.
enum class SpeedTestVerdict { excellent, good, slow };

template <>
struct EnumTokens<SpeedTestVerdict> {
    // Tokens match the cases by position, so a case added or moved in the enum needs the same
    // change here.
    static constexpr std::array<std::string_view, 3> tokens{"excellent", "good", "slow"};
};

// Medium and low both come out as slow. With no default label, compilers that check enum switches
// can point out a newly added level, while the final return still covers any value outside the
// cases.
constexpr SpeedTestVerdict speedTestVerdict(QualityLevel recommendation) noexcept {
    switch (recommendation) {
    case QualityLevel::highest: return SpeedTestVerdict::excellent;
    case QualityLevel::high: return SpeedTestVerdict::good;
    case QualityLevel::medium:
    case QualityLevel::low: break;
    }
    return SpeedTestVerdict::slow;
}

enum class SpeedTestFailure { unreachable, interrupted, cancelled };

template <>
struct EnumTokens<SpeedTestFailure> {
    // In the order of the enum's cases, as above.
    static constexpr std::array<std::string_view, 3> tokens{"unreachable", "interrupted", "cancelled"};
};

OV_DECLARE_STORED_ENUM(SpeedTestVerdict);
OV_DECLARE_STORED_ENUM(SpeedTestFailure);

/// A measurement and the level recommended from it.
struct SpeedTestResult {
    LinkMeasurement measurement;
    // A result built without a recommendation starts at the lowest level, and so reads as slow.
    QualityLevel recommendation = QualityLevel::low;

    // Computed on each call, so it cannot drift from `recommendation` when that field is changed.
    SpeedTestVerdict verdict() const noexcept { return speedTestVerdict(recommendation); }

    friend bool operator==(const SpeedTestResult&, const SpeedTestResult&) = default;
};

/// Keys "measurement" and "recommendation".
void to_json(nlohmann::json& json, const SpeedTestResult& value);
void from_json(const nlohmann::json& json, SpeedTestResult& value);

struct SpeedTestProgress {
    ProgressFraction fraction;
    /// The rate measured so far, once there is one.
    std::optional<BitRate> liveRate;

    friend bool operator==(const SpeedTestProgress&, const SpeedTestProgress&) = default;
};

/// Where a display's speed test stands.
class SpeedTestState {
public:
    struct NotTested {
        friend bool operator==(const NotTested&, const NotTested&) = default;
    };
    using Case = std::variant<SpeedTestProgress, SpeedTestResult, SpeedTestFailure, NotTested>;

    SpeedTestState() = default;
    // Deliberately usable as an implicit conversion: the factories below return a `Case` and rely
    // on it to become a state.
    SpeedTestState(Case value) : value_(std::move(value)) {}

    static SpeedTestState running(SpeedTestProgress progress) { return Case(std::move(progress)); }
    static SpeedTestState finished(SpeedTestResult result) { return Case(std::move(result)); }
    static SpeedTestState failed(SpeedTestFailure failure) { return Case(failure); }
    static SpeedTestState notTested() { return Case(NotTested{}); }

    const Case& value() const noexcept { return value_; }
    bool isRunning() const noexcept { return std::holds_alternative<SpeedTestProgress>(value_); }
    /// The result of a finished test; none in every other state.
    std::optional<SpeedTestResult> result() const {
        // Hands out a copy, so the caller's result stays valid after the state moves on.
        if (const auto* finished = std::get_if<SpeedTestResult>(&value_)) {
            return *finished;
        }
        return std::nullopt;
    }

    friend bool operator==(const SpeedTestState&, const SpeedTestState&) = default;

private:
    // The initialiser matters: a variant left to itself starts with its first alternative, here
    // `SpeedTestProgress`, and a new state would claim to be running.
    Case value_{NotTested{}};
};

} // namespace ov

template <>
struct std::hash<ov::SpeedTestResult> {
    std::size_t operator()(const ov::SpeedTestResult& r) const noexcept {
        return ov::hashValues(r.measurement, r.recommendation);
    }
};

template <>
struct std::hash<ov::SpeedTestProgress> {
    std::size_t operator()(const ov::SpeedTestProgress& p) const noexcept {
        std::size_t seed = std::hash<ov::ProgressFraction>{}(p.fraction);
        // An absent rate adds 0 to the hash; it may collide with a rate that hashes to 0, and
        // equality then tells them apart.
        ov::hashCombine(seed, p.liveRate ? std::hash<ov::BitRate>{}(*p.liveRate) : 0);
        return seed;
    }
};

template <>
struct std::hash<ov::SpeedTestState> {
    std::size_t operator()(const ov::SpeedTestState& state) const noexcept {
        // The case's index goes in first, so payloads of different cases that happen to hash alike
        // still give different seeds to build on.
        std::size_t seed = std::hash<std::size_t>{}(state.value().index());
        std::visit(
            [&seed](const auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                // `NotTested` has no `std::hash`, so the branch must be dropped at compile time; a
                // plain `if` would not build. Its index alone identifies it.
                if constexpr (!std::is_same_v<Payload, ov::SpeedTestState::NotTested>) {
                    ov::hashCombine(seed, std::hash<Payload>{}(payload));
                }
            },
            state.value());
        return seed;
    }
};
