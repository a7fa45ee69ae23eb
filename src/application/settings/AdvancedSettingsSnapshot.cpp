/*
 * Builds the values shown on the Advanced tab and decides which of them are absent. The defaults
 * fill only the fields of the given role, and serve until a first read replaces them. A display's
 * constructor drops the encoder outcome when the display is not connected, and the caption relies
 * on that to stay silent.
 */
#include "application/settings/AdvancedSettingsSnapshot.h"

#include "core/settings/SettingsCatalog.h"

namespace ov {

// In the initialisers the names mean the parameters, so the outcome is tested against the
// isConnected passed in: given false and an outcome, none is stored.
AdvancedDisplaySettings::AdvancedDisplaySettings(RememberedPeer display, DeviceKind device,
                                                 AdvancedStreamSettings stream, PreferredLinkClass preferredLink,
                                                 bool remembersArrangement, bool keepsDisplayWhenDisconnected,
                                                 bool hasRememberedArrangement, bool isConnected,
                                                 std::optional<EncoderOutcome> encoderOutcome)
    : display(std::move(display)), device(device), stream(std::move(stream)), preferredLink(preferredLink),
      remembersArrangement(remembersArrangement), keepsDisplayWhenDisconnected(keepsDisplayWhenDisconnected),
      hasRememberedArrangement(hasRememberedArrangement), isConnected(isConnected),
      encoderOutcome(isConnected ? encoderOutcome : std::nullopt) {}

std::optional<EncoderOutcome> AdvancedDisplaySettings::bc7Caption() const {
    if (stream.encoder != EncoderPreference::bc7 || !encoderOutcome) {
        return std::nullopt;
    }
    // Reasons not listed yield no caption, so a reason added to the enumeration stays hidden until
    // it is named here.
    switch (encoderOutcome->reason) {
    case TileLayerReason::notOffered:
    case TileLayerReason::linkTooSlow:
    case TileLayerReason::computerTooSlow:
    case TileLayerReason::fullNotCarried:
        return encoderOutcome;
    default:
        return std::nullopt;
    }
}

AdvancedSettingsSnapshot AdvancedSettingsSnapshot::defaults(Role role, ProtocolVersionRange protocolVersions) {
    const bool isDisplay = role == Role::display;
    AdvancedSettingsSnapshot snapshot;
    if (isDisplay) {
        snapshot.port.listeningPort = SettingsCatalog::listeningPort().defaultValue;
        snapshot.stageLayout = SettingsCatalog::stageLayout().defaultValue;
    } else {
        // Present but empty: no display is known yet, while an absent list would mean the display
        // role.
        snapshot.displays.emplace();
        snapshot.diagnostics.showsMenuStatistics = SettingsCatalog::showsMenuStatistics().defaultValue;
    }
    snapshot.encryptsConnections = SettingsCatalog::encryptsConnections().defaultValue;
    snapshot.diagnostics.showsStatisticsOverlay = SettingsCatalog::showsStatisticsOverlay().defaultValue;
    snapshot.diagnostics.logVerbosity = SettingsCatalog::logVerbosity().defaultValue;
    snapshot.protocolVersions = protocolVersions;
    return snapshot;
}

bool isAvailableForRunningLevels(const SettingDescriptor& descriptor, std::span<const QualityLevel> runningLevels) {
    return descriptor.availability(runningLevels).isAvailable();
}

} // namespace ov
