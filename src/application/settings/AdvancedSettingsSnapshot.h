#pragma once

#include "core/format/EncoderOutcome.h"
#include "core/format/FullColourAvailability.h"
#include "core/link/LinkKind.h"
#include "core/logging/LogVerbosity.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/ProtocolVersionRange.h"
#include "core/peer/RememberedPeer.h"
#include "core/peer/Role.h"
#include "core/quality/QualityLevel.h"
#include "core/settings/DisplaySettingValues.h"
#include "core/settings/ListeningPort.h"
#include "core/settings/SettingDescriptor.h"
#include "core/settings/SettingValueTypes.h"
#include "ports/identity/ConnectionIdentity.h"

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace ov {

/// The stream values of one display.
struct AdvancedStreamSettings {
    EncoderPreference encoder = EncoderPreference::automatic;
    /// Why an encoder choice cannot be honoured for this display.
    std::map<EncoderPreference, EncoderRestriction> encoderRestrictions;
    ColourMode colour = ColourMode::standard;
    std::optional<FullColourAvailability> fullColour;
    FrameRateCap frameRateCap = FrameRateCap::sixty;
    bool isFrameRateCapAvailable = true;
    BitRateLimit bitRateLimit = BitRateLimit::automatic();
    bool isBitRateLimitAvailable = true;
    bool lowLatencyMode = true;
    bool isLowLatencyModeAvailable = true;
    bool keepsMotionSmooth = false;

    /// False only when full colour is unavailable, whatever the reason.
    bool isColourAvailable() const noexcept {
        return !fullColour || fullColour->kind != FullColourAvailability::Kind::unavailable;
    }

    friend bool operator==(const AdvancedStreamSettings&, const AdvancedStreamSettings&) = default;
};

/// One known display's Advanced values (computer role).
struct AdvancedDisplaySettings {
    AdvancedDisplaySettings(RememberedPeer display, DeviceKind device, AdvancedStreamSettings stream,
                            PreferredLinkClass preferredLink, bool remembersArrangement,
                            bool keepsDisplayWhenDisconnected, bool hasRememberedArrangement, bool isConnected,
                            std::optional<EncoderOutcome> encoderOutcome);

    RememberedPeer display;
    DeviceKind device = DeviceKind::computer;
    AdvancedStreamSettings stream;
    PreferredLinkClass preferredLink = PreferredLinkClass::automatic;
    bool remembersArrangement = true;
    bool keepsDisplayWhenDisconnected = false;
    bool hasRememberedArrangement = false;
    bool isConnected = false;
    /// Kept only while connected: a display without a running stream has none.
    std::optional<EncoderOutcome> encoderOutcome;

    /// The identifier every per-display intent takes.
    const InstallationID& id() const noexcept { return display.installationID; }
    /// The outcome to explain under the block-compression choice: only when that encoder is chosen
    /// and the tile layer was held back by the offer, the link, the computer or full colour.
    std::optional<EncoderOutcome> bc7Caption() const;

    friend bool operator==(const AdvancedDisplaySettings&, const AdvancedDisplaySettings&) = default;
};

struct AdvancedPortSettings {
    /// Display role only.
    std::optional<ListeningPortChoice> listeningPort;
    /// The ports the listener uses now; a new choice shows here only once the sessions report it.
    std::vector<ListeningPort> portsInUse;
    /// The fixed port another program holds, while the display therefore does not listen.
    std::optional<ListeningPort> takenPort;

    friend bool operator==(const AdvancedPortSettings&, const AdvancedPortSettings&) = default;
};

struct AdvancedDiagnosticsSettings {
    bool showsStatisticsOverlay = false;
    /// Computer role only.
    std::optional<bool> showsMenuStatistics;
    LogVerbosity logVerbosity = LogVerbosity::standard;

    friend bool operator==(const AdvancedDiagnosticsSettings&, const AdvancedDiagnosticsSettings&) = default;
};

/// Everything the Advanced settings tab shows. A field of the other role is absent, never empty:
/// `displays` and `diagnostics.showsMenuStatistics` belong to the computer role,
/// `port.listeningPort` and `stageLayout` to the display role.
struct AdvancedSettingsSnapshot {
    std::optional<std::vector<AdvancedDisplaySettings>> displays;
    AdvancedPortSettings port;
    bool encryptsConnections = false;
    std::optional<StageLayout> stageLayout;
    AdvancedDiagnosticsSettings diagnostics;
    ProtocolVersionRange protocolVersions;
    /// In the order the running sessions list them.
    std::vector<PeerDescription> connectedPeers;
    /// The identity key each connected computer named, where it named one.
    std::map<InstallationID, PeerIdentityKey> connectedKeys;

    /// The snapshot before anything was read: the catalogue's defaults for the role.
    static AdvancedSettingsSnapshot defaults(Role role, ProtocolVersionRange protocolVersions);

    friend bool operator==(const AdvancedSettingsSnapshot&, const AdvancedSettingsSnapshot&) = default;
};

/// Whether a setting that depends on the running stream applies: not when every running level is the
/// uncompressed one; always when the display is not connected.
bool isAvailableForRunningLevels(const SettingDescriptor& descriptor, std::span<const QualityLevel> runningLevels);

} // namespace ov
