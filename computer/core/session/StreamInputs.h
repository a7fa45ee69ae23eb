/*
 * Defines the values that describe configuring a stream: what goes in, how the virtual display and
 * the link measurement fared, and how the configuration ended or the stream failed. In the structs
 * with a `kind`, that field decides which others count; the factories fill those and leave the
 * rest at defaults. Equality and hash skip the same fields, which keeps equal values on equal
 * hashes.
 */
#pragma once

#include "computer/core/session/ConnectedDetails.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/display/DisplayPanel.h"
#include "core/format/PeerCapabilities.h"
#include "core/identity/Generation.h"
#include "core/link/LinkKind.h"
#include "core/link/SpeedTest.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/SessionEndCause.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

using CaptureGeneration = Generation<GenerationSubject::CaptureConfiguration>;

/// What a stream is configured from: a change of any field calls for a reconfiguration.
struct StreamInputs {
    DisplayPanel panel;
    PeerCapabilities capabilities;
    LinkKind link = LinkKind::unknown;
    // A new revision alone makes two inputs unequal, even with the same panel, capabilities and
    // link.
    std::uint64_t settingsRevision = 0;

    // A field added to the struct joins this comparison by itself, whereas the hash further down
    // lists its fields by hand.
    friend bool operator==(const StreamInputs&, const StreamInputs&) = default;
};

/// How the making of a virtual display is going.
struct VirtualDisplayProgress {
    enum class Kind { failed, waitingForPreviousSession, created };
    Kind kind = Kind::created;
    SessionFailure failure = SessionFailure::virtualDisplayCreationFailed; ///< `failed` only

    static constexpr VirtualDisplayProgress failed(SessionFailure f) noexcept { return {Kind::failed, f}; }
    static constexpr VirtualDisplayProgress waitingForPreviousSession() noexcept {
        // `failure` keeps its member default here, which is why it must not be read without
        // checking `kind`.
        return {Kind::waitingForPreviousSession};
    }
    static constexpr VirtualDisplayProgress created() noexcept { return {Kind::created}; }

    friend constexpr bool operator==(const VirtualDisplayProgress& a, const VirtualDisplayProgress& b) noexcept {
        // Two `created` values are equal even if their `failure` fields differ; two `failed` ones
        // need the same failure.
        return a.kind == b.kind && (a.kind != Kind::failed || a.failure == b.failure);
    }
};

/// How a stream configuration ended.
struct StreamConfigurationOutcome {
    enum class Kind { configured, failed };
    Kind kind = Kind::configured;
    ConnectedDetails details;          ///< `configured` only
    CaptureGeneration generation;      ///< `configured` only
    SessionFailure failure = SessionFailure::encoderUnavailable; ///< `failed` only
    bool keptPreviousStream = false;   ///< `failed` only

    static StreamConfigurationOutcome configured(ConnectedDetails details, CaptureGeneration generation) {
        // The values are matched to the members by position, so reordering the fields means
        // reordering both factories.
        return {Kind::configured, details, generation, SessionFailure::encoderUnavailable, false};
    }
    static StreamConfigurationOutcome failed(SessionFailure failure, bool keptPreviousStream) {
        return {Kind::failed, {}, {}, failure, keptPreviousStream};
    }

    friend bool operator==(const StreamConfigurationOutcome& a, const StreamConfigurationOutcome& b) noexcept {
        if (a.kind != b.kind) {
            return false;
        }
        // `&&` binds tighter than `?:`, so each branch is a whole comparison of the two fields its
        // kind uses.
        return a.kind == Kind::configured ? a.details == b.details && a.generation == b.generation
                                          : a.failure == b.failure && a.keptPreviousStream == b.keptPreviousStream;
    }
};

/// Why the picture stream failed on the computer.
enum class StreamFailure {
    stoppedFromRecordingIndicator,
    screenRecordingRevoked,
    captureUnrecoverable,
    displayRemovedRepeatedly,
    encoderUnrecoverable,
};
template <>
struct EnumTokens<StreamFailure> {
    // The tokens stand in the order of the enumerators. Raising the size without adding a token
    // would leave an empty one at the end.
    static constexpr std::array<std::string_view, 5> tokens{"stoppedFromRecordingIndicator", "screenRecordingRevoked",
                                                            "captureUnrecoverable", "displayRemovedRepeatedly",
                                                            "encoderUnrecoverable"};
};
OV_DECLARE_STORED_ENUM(StreamFailure);

// Two failures change their name on the way: an unrecoverable capture ends as `captureFailed`, an
// unrecoverable encoder as `encoderFailed`.
constexpr SessionEndCause endCause(StreamFailure failure) noexcept {
    switch (failure) {
    case StreamFailure::stoppedFromRecordingIndicator: return SessionEndCause::stoppedFromRecordingIndicator;
    case StreamFailure::screenRecordingRevoked: return SessionEndCause::screenRecordingRevoked;
    case StreamFailure::captureUnrecoverable: return SessionEndCause::captureFailed;
    case StreamFailure::displayRemovedRepeatedly: return SessionEndCause::displayRemovedRepeatedly;
    case StreamFailure::encoderUnrecoverable: return SessionEndCause::encoderFailed;
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets
    // compilers warn when a new enumerator lacks a case.
    return SessionEndCause::captureFailed;
}

/// How a link measurement ended; any failure still lets the set-up go on.
struct LinkMeasurementOutcome {
    // Success is the empty state, so a default-made outcome counts as completed.
    std::optional<SpeedTestFailure> failure; ///< none: `completed`

    static constexpr LinkMeasurementOutcome completed() noexcept { return {}; }
    static constexpr LinkMeasurementOutcome failed(SpeedTestFailure f) noexcept { return {f}; }
    constexpr bool isCompleted() const noexcept { return !failure; }

    friend constexpr bool operator==(const LinkMeasurementOutcome&, const LinkMeasurementOutcome&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::StreamInputs> {
    std::size_t operator()(const ov::StreamInputs& i) const noexcept {
        return ov::hashValues(i.panel, i.capabilities, i.link, i.settingsRevision);
    }
};
template <>
struct std::hash<ov::VirtualDisplayProgress> {
    std::size_t operator()(const ov::VirtualDisplayProgress& p) const noexcept {
        // The -1 stands in for a failure that equality ignores; hashing the field itself could
        // give two equal `created` values different hashes.
        return ov::hashValues(p.kind, p.kind == ov::VirtualDisplayProgress::Kind::failed ? static_cast<int>(p.failure) : -1);
    }
};
template <>
struct std::hash<ov::StreamConfigurationOutcome> {
    std::size_t operator()(const ov::StreamConfigurationOutcome& o) const noexcept {
        using K = ov::StreamConfigurationOutcome::Kind;
        // The leading 0 or 1 mixes the kind into the hash, and each branch takes just the fields
        // compared for that kind.
        return o.kind == K::configured ? ov::hashValues(0, o.details, o.generation)
                                       : ov::hashValues(1, o.failure, o.keptPreviousStream);
    }
};
template <>
struct std::hash<ov::LinkMeasurementOutcome> {
    std::size_t operator()(const ov::LinkMeasurementOutcome& o) const noexcept { return ov::hashValues(o.failure); }
};
