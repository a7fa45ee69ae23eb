#pragma once

#include "application/services/FacadeProtocols.h"
#include "application/settings/AdvancedSettingsSnapshot.h"
#include "core/identity/Identifier.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <vector>

namespace ov {

/// The Advanced settings tab: its snapshot and intents. Every intent returns once its change and
/// the reload after it have finished; none throws, and a refused change shows only as a snapshot
/// that still holds the old value. Members are called on the facade's executor.
class AdvancedSettingsFacade : public DisplayAdvancedIntents, public ScreenFacade<AdvancedSettingsSnapshot> {
public:
    virtual asio::awaitable<void> setEncoder(EncoderPreference encoder, InstallationID display) = 0;
    virtual asio::awaitable<void> setColour(ColourMode colour, InstallationID display) = 0;
    virtual asio::awaitable<void> setFrameRateCap(FrameRateCap cap, InstallationID display) = 0;
    virtual asio::awaitable<void> setBitRateLimit(BitRateLimit limit, InstallationID display) = 0;
    virtual asio::awaitable<void> setLowLatencyMode(bool on, InstallationID display) = 0;
    virtual asio::awaitable<void> setKeepsMotionSmooth(bool on, InstallationID display) = 0;
    virtual asio::awaitable<void> setPreferredLink(PreferredLinkClass link, InstallationID display) = 0;
    virtual asio::awaitable<void> setListeningPort(ListeningPortChoice port) = 0;
    virtual asio::awaitable<void> setKeepsDisplayWhenDisconnected(bool keeps, InstallationID display) = 0;
    virtual asio::awaitable<void> forgetTrustedDisplays() = 0;
    virtual asio::awaitable<void> setRemembersArrangement(bool remembers, InstallationID display) = 0;
    virtual asio::awaitable<void> forgetRememberedArrangement(InstallationID display) = 0;
    virtual asio::awaitable<void> setShowsMenuStatistics(bool shows) = 0;
    /// Without a display: the role's global Advanced defaults.
    virtual asio::awaitable<void> resetToDefaults(std::optional<InstallationID> display) = 0;
};

/// The displays this computer trusts without asking (computer role; the display program has none).
class TrustedDisplaysControl {
public:
    virtual ~TrustedDisplaysControl() = default;
    /// The displays trusted now.
    virtual asio::awaitable<std::vector<RememberedPeer>> trustedDisplays() = 0;
    /// Forgets every trusted display.
    virtual asio::awaitable<void> forgetTrustedDisplays() = 0;
};

} // namespace ov
