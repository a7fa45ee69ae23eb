/*
 * Turns a permission problem, a bridge state or a plugged cable's cause into the text of an
 * attention item, and fills notices with a device name or a version. The key list feeds the enum
 * that the switches pick from, and the catalog is asked for the text on each call, so nothing is
 * kept here. The notices pass their keys as plain strings to the catalog's fill, so those keys
 * stand outside the enum.
 */
#include "text/AttentionWording.h"

#include "text/BorrowedKeys.h"
#include "text/TextCatalog.h"
#include "text/ValueFormat.h"

namespace ov {

#define OV_ATTENTION_WORDING_KEYS(X)                                                                         \
    X(recordingRevoked, "attention.recordingRevoked")                                                        \
    X(recordingNeeded, "attention.recordingNeeded")                                                          \
    X(recordingRelaunch, "attention.recordingRelaunch")                                                      \
    X(localNetworkDenied, "attention.localNetworkDenied")                                                    \
    X(bridgeOff, "attention.bridgeOff")                                                                      \
    X(bridgeMissing, "attention.bridgeMissing")                                                              \
    X(bridgeStarting, "attention.bridgeStarting")                                                            \
    X(allowAccessory, "attention.allowAccessory")                                                            \
    X(chargingCable, "attention.chargingCable")                                                              \
    X(portWithoutBolt, "attention.portWithoutBolt")
OV_TEXT_KEYS(AttentionWordingKey, OV_ATTENTION_WORDING_KEYS)
#undef OV_ATTENTION_WORDING_KEYS

namespace AttentionWording {

namespace {
using Key = AttentionWordingKey;
std::string text(Key key) { return TextCatalog::own().string(key); }
} // namespace

std::string localNetworkDenied() { return text(Key::localNetworkDenied); }
std::string allowAccessory() { return text(Key::allowAccessory); }

std::string screenRecording(ScreenRecordingProblem problem) {
    switch (problem) {
    case ScreenRecordingProblem::notGranted: return text(Key::recordingNeeded);
    case ScreenRecordingProblem::revoked: return text(Key::recordingRevoked);
    case ScreenRecordingProblem::relaunchRequired: return text(Key::recordingRelaunch);
    }
    // Reached only by a value that has no case above. Leaving out a default label lets the
    // compiler warn when an enumerator is not handled.
    return text(Key::recordingNeeded);
}

std::string bridge(LinkNotReadyReason reason) {
    switch (reason) {
    case LinkNotReadyReason::serviceMissing: return text(Key::bridgeMissing);
    case LinkNotReadyReason::serviceDisabled: return text(Key::bridgeOff);
    case LinkNotReadyReason::configuring: return text(Key::bridgeStarting);
    }
    return text(Key::bridgeMissing);
}

std::string cable(PluggedCableCause cause) {
    switch (cause) {
    case PluggedCableCause::cableOrPort: return text(Key::chargingCable);
    case PluggedCableCause::portWithoutThunderbolt: return text(Key::portWithoutBolt);
    // This text belongs to the cable table and is borrowed, so it reads the same as the cable
    // wording's own entry for that key.
    case PluggedCableCause::macWithoutThunderbolt: return TextCatalog::own().string(BorrowedKey::cableUsbOnlyMessage);
    }
    return text(Key::chargingCable);
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace AttentionWording

namespace NoticeWording {

namespace {
// The one-element array lives on this stack frame, which is long enough because the filled text is
// returned as a string of its own.
std::string filled(std::string_view key, const std::string& argument) {
    const std::string arguments[] = {argument};
    return TextCatalog::own().fill(key, arguments);
}
} // namespace

std::string updateOrvane(const std::string& deviceName) { return filled("notice.updateOn", deviceName); }
std::string networkModeUnavailable(const std::string& deviceName) {
    return filled("notice.noNetworkMode", deviceName);
}
std::string versionAvailable(const AppVersion& version) {
    // Only the marketing part of the version is passed on, so two builds of one marketing version
    // give the same notice.
    return filled("notice.versionAvailable", ValueFormat::marketingVersion(version.marketing));
}

} // namespace NoticeWording

} // namespace ov
