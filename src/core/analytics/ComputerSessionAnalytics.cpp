/*
 * Builds the computer side's session records and lists them as analytics parameters. Each make
 * function turns exact spans and counts into buckets and drops details that do not apply to the
 * outcome; parametersOf then only copies what was kept, leaving out the keys of empty optionals.
 * Whether a detail is reported is therefore settled in make, and a record filled in by hand
 * bypasses those rules. No state is shared between the records.
 */
#include "core/analytics/ComputerSessionAnalytics.h"

namespace ov {

ComputerSessionStart ComputerSessionStart::make(LinkKind link, QualityLevel quality, TimeSpan timeToPicture,
                                                std::int64_t connectedDisplays, bool encrypted,
                                                std::optional<AnalyticsEncoding> encoding) noexcept {
    // Values go in by position and must match the member order. Both spans and counts are bucketed
    // here, while link, quality, encryption and encoding pass through unchanged.
    return {link, quality, waitBucket(timeToPicture), peerCountBucket(connectedDisplays), encrypted, encoding};
}

ComputerSessionActivity ComputerSessionActivity::make(LinkKind link, QualityLevel quality, TimeSpan length,
                                                      bool encrypted) noexcept {
    return {link, quality, sessionLengthBucket(length), encrypted};
}

RecordingIndicatorStop RecordingIndicatorStop::make(std::optional<TimeSpan> sinceSetupClosed,
                                                    std::optional<TimeSpan> sinceSleepOrLock) noexcept {
    // The two spans have the same type and are told apart by position alone, so swapping them
    // would still compile.
    return {recencyBucket(sinceSetupClosed), recencyBucket(sinceSleepOrLock)};
}

ComputerSessionSummary ComputerSessionSummary::make(LinkKind link, QualityLevel quality, TimeSpan length,
                                                    SessionEndCause endCause, std::int64_t framesReplaced,
                                                    const SoundSessionDigest& sound,
                                                    std::optional<RecordingIndicatorStop> indicatorStop,
                                                    bool encrypted, std::optional<AnalyticsEncoding> encoding) noexcept {
    ComputerSessionSummary summary;
    summary.link = link;
    summary.quality = quality;
    summary.length = sessionLengthBucket(length);
    summary.endCause = endCause;
    summary.framesReplaced = frameCountBucket(framesReplaced);
    // A zero length stays absent instead of falling into the shortest bucket, so a silent session
    // can be told from one with a moment of sound.
    if (sound.soundLength > TimeSpan()) {
        summary.soundLength = sessionLengthBucket(sound.soundLength);
    }
    // Callers may pass the indicator record whatever the end cause; for other causes it is dropped
    // here. With this cause and no record passed, the field stays empty.
    if (endCause == SessionEndCause::stoppedFromRecordingIndicator) {
        summary.indicatorStop = indicatorStop;
    }
    summary.encrypted = encrypted;
    summary.encoding = encoding;
    return summary;
}

ComputerSessionStartFailure ComputerSessionStartFailure::make(SessionFailure failure, LinkKind link,
                                                              std::optional<EncoderFailureCause> encoderCause) noexcept {
    ComputerSessionStartFailure made;
    made.failure = failure;
    made.link = link;
    // An encoder cause passed along with a different failure is ignored, so the two fields cannot
    // contradict each other.
    if (failure == SessionFailure::encoderUnavailable) {
        made.encoderCause = encoderCause;
    }
    return made;
}

AnalyticsPackageParameters parametersOf(const ComputerSessionStart& start) {
    AnalyticsPackageParameters parameters{{"link", start.link},
                                          {"quality", start.quality},
                                          {"time_to_picture", start.timeToPicture},
                                          {"connected_displays", start.connectedDisplays},
                                          {"encrypted", start.encrypted}};
    // Without an encoding the "codec" key is left out altogether; the five keys above are always
    // present.
    appendIfPresent(parameters, "codec", start.encoding);
    return parameters;
}

AnalyticsPackageParameters parametersOf(const ComputerSessionSummary& summary) {
    AnalyticsPackageParameters parameters{{"link", summary.link},
                                          {"quality", summary.quality},
                                          {"length", summary.length},
                                          {"end_cause", summary.endCause},
                                          {"frames_replaced", summary.framesReplaced},
                                          {"encrypted", summary.encrypted}};
    appendIfPresent(parameters, "codec", summary.encoding);
    appendIfPresent(parameters, "sound_length", summary.soundLength);
    // The two recency keys appear together or not at all. A stop whose spans are both unknown
    // still sends both, each as none, which differs from a session that ended another way.
    if (summary.indicatorStop) {
        parameters.emplace_back("since_setup_closed", summary.indicatorStop->sinceSetupClosed);
        parameters.emplace_back("since_sleep_or_lock", summary.indicatorStop->sinceSleepOrLock);
    }
    return parameters;
}

AnalyticsPackageParameters parametersOf(const ComputerSessionStartFailure& failure) {
    AnalyticsPackageParameters parameters{{"failure", failure.failure}, {"link", failure.link}};
    // The encoder cause travels as "reason", beside the broader "failure", and only when make kept
    // one.
    appendIfPresent(parameters, "reason", failure.encoderCause);
    return parameters;
}

} // namespace ov
