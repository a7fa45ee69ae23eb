/*
 * Opens a compression session through a supplied attempt function, configures it and reports the
 * result. Control runs from `make` to `create`, which settles the rate control, and then through
 * `apply`, `prepareToEncodeFrames` and the log lines, so the properties are in place before the
 * session is prepared. The overloads that take a router build the libx264 attempt function and
 * pass it to the overloads that hold the logic. A failed creation or preparation leaves by
 * exception, whereas a refused property is collected and logged.
 */
#include "video/encoder/CompressionSessionFactory.h"

#include "video/colour/ColourAttachments.h"
#include "video/encoder/X264CompressionSession.h"

#include <fmt/format.h>

namespace ov::video {

// The views point at string literals, so they stay valid for the whole program. The switch has no
// default label, which lets a compiler with switch warnings name an enumerator that lacks a case.
std::string_view keyText(SessionPropertyKey key) noexcept {
    switch (key) {
    case SessionPropertyKey::realTime: return "RealTime";
    case SessionPropertyKey::allowFrameReordering: return "AllowFrameReordering";
    case SessionPropertyKey::profileLevel: return "ProfileLevel";
    case SessionPropertyKey::maxKeyFrameInterval: return "MaxKeyFrameInterval";
    case SessionPropertyKey::maxKeyFrameIntervalDuration: return "MaxKeyFrameIntervalDuration";
    case SessionPropertyKey::maxFrameDelayCount: return "MaxFrameDelayCount";
    case SessionPropertyKey::averageBitRate: return "AverageBitRate";
    case SessionPropertyKey::expectedFrameRate: return "ExpectedFrameRate";
    case SessionPropertyKey::referenceBufferCount: return "ReferenceBufferCount";
    case SessionPropertyKey::colourPrimaries: return "ColorPrimaries";
    case SessionPropertyKey::transferFunction: return "TransferFunction";
    case SessionPropertyKey::yCbCrMatrix: return "YCbCrMatrix";
    }
    return "UnknownProperty";
}

namespace CompressionSessionFactory {

namespace {

// HEVC counts as a hardware request even when `requiresHardware` is false. The answer picks the
// exception case in `refuse` and has no part in how a session is opened.
bool asksForHardware(const CompressionSettings& settings) {
    return settings.requiresHardware || settings.codec == CompressedCodec::hevc;
}

// `create` ends in a call to this with no return statement after it, so every path here has to
// throw.
[[noreturn]] void refuse(const CompressionSettings& settings, std::int32_t status, LogSink& log) {
    if (status == noEncoderStatus) {
        log.error(LogCategory::compressedVideo, fmt::format("No encoder for {}: status {}", settings.summary(), status));
        throw FrameEncoderFailure(asksForHardware(settings) ? FrameEncoderFailure::Case::hardwareUnavailable
                                                            : FrameEncoderFailure::Case::encoderUnavailable);
    }
    log.error(LogCategory::compressedVideo, fmt::format("The encoder refused {}: status {}", settings.summary(), status));
    throw FrameEncoderFailure::configurationRejected(status);
}

/// A session whose attempt answered neither a session nor a status was refused all the same.
std::int32_t refusalStatus(const Attempt& attempt) { return attempt.status != 0 ? attempt.status : invalidSettingsStatus; }

} // namespace

EncoderSpecification encoderSpecification(bool lowLatency) noexcept {
    // libx264 is a software encoder: a hardware encoder asked for or required is met by it, so the
    // specification names only the speed and the latency.
    return {"veryfast", lowLatency ? std::optional<std::string_view>("zerolatency") : std::nullopt};
}

CreatedCompressionSession create(const CompressionSettings& settings, bool lowLatencyAvailable,
                                 LogSink& log, const CreationAttempt& attempt) {
    // Settings that want low latency while it is unavailable skip to the single regular attempt
    // and come back as `RateControl::regular`, not as `regularAfterLowLatencyRefused`.
    if (lowLatencyAvailable && settings.usesLowLatencyRateControl) {
        auto lowLatency = attempt(true);
        if (lowLatency.session) {
            return {std::move(lowLatency.session), RateControl::lowLatency};
        }
        auto regular = attempt(false);
        if (regular.session) {
            return {std::move(regular.session), RateControl::regularAfterLowLatencyRefused};
        }
        // Reached when both attempts failed. The low-latency status is logged here because
        // `refuse` is given the status of the regular attempt, and the first one would otherwise
        // be lost.
        log.debug(LogCategory::compressedVideo, fmt::format("Creating {} with low-latency rate control failed: status {}",
                                                             settings.summary(), refusalStatus(lowLatency)));
        refuse(settings, refusalStatus(regular), log);
    }
    auto regular = attempt(false);
    if (regular.session) {
        return {std::move(regular.session), RateControl::regular};
    }
    refuse(settings, refusalStatus(regular), log);
}

// The inner call passes a `LogSink` as its third argument where this overload takes a router
// pointer; that selects the overload above and keeps this one from calling itself.
CreatedCompressionSession create(const CompressionSettings& settings, bool requiringHardware, CompressionOutputRouter* router,
                                 LogSink& log) {
    (void)requiringHardware; // met by libx264 for H.264; HEVC has no encoder here at all
    auto output = router != nullptr ? X264CompressionSession::routerOutput(*router) : X264CompressionSession::Output{};
    // libx264's zero-latency tune is there on every machine.
    return create(settings, true, log, X264CompressionSession::attempts(settings, std::move(output)));
}

CreatedCompressionSession make(const CompressionSettings& settings, std::int64_t keyFrameIntervalSeconds,
                               bool lowLatencyAvailable, LogSink& log, const CreationAttempt& attempt) {
    auto created = create(settings, lowLatencyAvailable, log, attempt);
    // `create` either returns a session or throws, so the pointer is not null here.
    auto& session = *created.session;
    // The qualified name turns off argument-dependent lookup, so `std::apply` cannot become a
    // candidate through the argument types.
    const auto rejected = CompressionSessionFactory::apply(sessionProperties(settings, keyFrameIntervalSeconds), session);
    if (const auto status = session.prepareToEncodeFrames(); status != 0) {
        // The session is shut down before the throw because `created` is destroyed on the way out
        // and the caller never receives it.
        session.invalidate();
        log.error(LogCategory::compressedVideo,
                   fmt::format("The encoder could not prepare {}: status {}", settings.summary(), status));
        throw FrameEncoderFailure::configurationRejected(status);
    }
    std::string references;
    if (settings.codec == CompressedCodec::h264) {
        // An empty count is a valid answer and changes nothing but the log text.
        const auto count = session.referenceFrameCount();
        references = count ? fmt::format(", at most {} reference frames", *count)
                           : std::string(", the encoder does not report its reference frames");
    }
    log.info(LogCategory::compressedVideo, fmt::format("Compression session for {} with {}{}", settings.summary(),
                                                        rateControlText(created.rateControl), references));
    if (!rejected.empty()) {
        log.info(LogCategory::compressedVideo, fmt::format("The encoder rejected {}", fmt::join(rejected, ", ")));
    }
    return created;
}

CreatedCompressionSession make(const CompressionSettings& settings, bool requiringHardware,
                               std::int64_t keyFrameIntervalSeconds, CompressionOutputRouter* router,
                               LogSink& log) {
    (void)requiringHardware; // as in `create`
    auto output = router != nullptr ? X264CompressionSession::routerOutput(*router) : X264CompressionSession::Output{};
    return make(settings, keyFrameIntervalSeconds, true, log, X264CompressionSession::attempts(settings, std::move(output)));
}

CreatedCompressionSession make(const CompressionSettings& settings, bool requiringHardware,
                               LogSink& log) {
    // The 60 ends up as `maxKeyFrameIntervalDuration`, and the null router gives an empty
    // `Output`.
    return make(settings, requiringHardware, 60, nullptr, log);
}

SessionProperties sessionProperties(const CompressionSettings& settings, std::int64_t keyFrameIntervalSeconds) {
    const bool h264 = settings.codec == CompressedCodec::h264;
    // `realTime` is 1 for H.264 under either rate control, and for HEVC with low-latency rate
    // control; other HEVC settings get 0. These 6 entries are followed by 2 live ones and, for
    // H.264, 1 for references, which makes 9 before the colour tags, or 8 for HEVC.
    SessionProperties properties{
        {SessionPropertyKey::realTime, h264 || settings.usesLowLatencyRateControl ? 1 : 0},
        {SessionPropertyKey::allowFrameReordering, 0},
        {SessionPropertyKey::profileLevel,
         static_cast<std::int64_t>(h264 ? ProfileLevel::h264HighAutoLevel : ProfileLevel::hevcMainAutoLevel)},
        {SessionPropertyKey::maxKeyFrameInterval, 3600},
        {SessionPropertyKey::maxKeyFrameIntervalDuration, keyFrameIntervalSeconds},
        {SessionPropertyKey::maxFrameDelayCount, 0},
    };
    // A source raster larger than the raster is scaled by the frame encoder's input scaler before
    // the picture reaches the session; speed before quality is the veryfast preset it opens with.
    const auto live = liveProperties(settings);
    properties.insert(properties.end(), live.begin(), live.end());
    const auto references = referenceProperties(settings);
    properties.insert(properties.end(), references.begin(), references.end());
    for (const auto& tag : colourTagList(settings.colourTags)) {
        // A kind other than primaries or transfer function falls through to the matrix key, so a
        // new `ColourTagKind` would need its own branch here.
        const auto key = tag.kind == ColourTagKind::primaries          ? SessionPropertyKey::colourPrimaries
                         : tag.kind == ColourTagKind::transferFunction ? SessionPropertyKey::transferFunction
                                                                       : SessionPropertyKey::yCbCrMatrix;
        properties.push_back({key, tag.code});
    }
    return properties;
}

SessionProperties liveProperties(const CompressionSettings& settings) {
    // `sessionProperties` builds on this list too, so a new session and a live change derive both
    // values in the same way.
    return {{SessionPropertyKey::averageBitRate, settings.averageBitRate.bitsPerSecond()},
            {SessionPropertyKey::expectedFrameRate, settings.frameRate.framesPerSecond()}};
}

SessionProperties referenceProperties(const CompressionSettings& settings) {
    if (settings.codec != CompressedCodec::h264) {
        return {};
    }
    return {{SessionPropertyKey::referenceBufferCount, 10}};
}

std::vector<std::string> apply(const SessionProperties& properties, CompressionSession& session) {
    std::vector<std::string> rejected;
    for (const auto& property : properties) {
        // Status 0 means the property was taken. A refused reference count with status -5 would
        // give the entry "ReferenceBufferCount (status -5)".
        if (const auto status = session.setProperty(property); status != 0) {
            rejected.push_back(fmt::format("{} (status {})", keyText(property.key), status));
        }
    }
    return rejected;
}

std::string_view rateControlText(RateControl rateControl) noexcept {
    switch (rateControl) {
    case RateControl::lowLatency: return "low-latency rate control";
    case RateControl::regular: return "regular rate control";
    case RateControl::regularAfterLowLatencyRefused:
        return "regular rate control, the encoder refused low-latency rate control";
    }
    // Reached for a value outside the enumerators, which reads as `regular`.
    return "regular rate control";
}

} // namespace CompressionSessionFactory

} // namespace ov::video
