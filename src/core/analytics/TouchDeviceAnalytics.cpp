/*
 * Builds the reported values for touch-device sessions, input and settings, and picks the system
 * settings page for camera approval. Raw counts and durations go into buckets in the make
 * functions, so the resulting structs hold no exact figures.
 */
#include "core/analytics/TouchDeviceAnalytics.h"

namespace ov {

MobileSessionStart MobileSessionStart::make(LinkKind link, QualityLevel level, MobileEncoding encoding, DeviceKind device,
                                            std::int64_t computersOnStage) noexcept {
    return {link, level, encoding, device, peerCountBucket(computersOnStage)};
}

std::string_view MobileSessionEndCause::name() const noexcept {
    // get_if gives null when the variant holds another alternative, which leaves only the two
    // markers to tell apart below.
    if (const auto* cause = std::get_if<DisplaySessionEndCause>(&value)) {
        return toToken(*cause);
    }
    return std::holds_alternative<Away>(value) ? "away" : "locked";
}

MobileSessionEnd MobileSessionEnd::make(MobileSessionEndCause cause, TimeSpan length) noexcept {
    return {cause, sessionLengthBucket(length)};
}

MobileInputSummary MobileInputSummary::make(std::int64_t taps, std::int64_t drags, std::int64_t scrolls,
                                            std::int64_t pinches, std::int64_t penStrokes,
                                            std::int64_t plainPenStrokes) noexcept {
    // All six buckets share one type, so swapping two would still compile; the order must follow
    // the struct's fields.
    return {frameCountBucket(taps),    frameCountBucket(drags),      frameCountBucket(scrolls),
            frameCountBucket(pinches), frameCountBucket(penStrokes), frameCountBucket(plainPenStrokes)};
}

AnalyticsPackageParameters parametersOf(const MobileTouchSetting& setting) {
    using Kind = MobileTouchSetting::Kind;
    // The kind alone selects which field is read, and the others are ignored even if set. A kind
    // added later would fall to the default and report its flag.
    switch (setting.kind) {
    case Kind::mode: return {{"setting", setting.kind}, {"value", setting.mode}};
    case Kind::doubleTap:
    case Kind::squeeze: return {{"setting", setting.kind}, {"value", setting.action}};
    default: return {{"setting", setting.kind}, {"value", setting.flag}};
    }
}

CameraApprovalPlace cameraApprovalPlace(int systemMajorVersion) noexcept {
    if (systemMajorVersion < 15) {
        return CameraApprovalPlace::privacyAndSecurity;
    }
    // Versions 15 and 26 both land on the first choice, and 27 is the earliest to get the second.
    return systemMajorVersion <= 26 ? CameraApprovalPlace::loginItemsAndExtensions
                                    : CameraApprovalPlace::extensionsByCategory;
}

SystemSettingsPane paneOf(CameraApprovalPlace place) noexcept {
    // Both later places share one pane, so versions 15 and 27 open the same one although their
    // places differ.
    return place == CameraApprovalPlace::privacyAndSecurity ? SystemSettingsPane::privacyAndSecurity
                                                            : SystemSettingsPane::cameraExtensions;
}

} // namespace ov
