#pragma once

#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"

#include <cstdint>
#include <unordered_set>

namespace ov::computer {

/// Whether to switch the system's shared keyboard and pointer feature off while a display receives
/// a picture over Wi-Fi, and on again afterwards. It never overrides a person: a feature that was
/// already off, or that a person switched back on during the pause, is left alone. Each call takes
/// the switch's present position and answers the step to carry out.
class UniversalControlPause {
public:
    enum class Step : std::uint8_t { none, turnOff, turnOn, letGo };

    explicit UniversalControlPause(bool isAllowed) : isAllowed_(isAllowed) {}

    /// A picture to a display started or changed link; only Wi-Fi pictures want the pause.
    Step picture(const InstallationID& display, LinkKind over, bool switchIsOn);
    Step pictureEnded(const InstallationID& display, bool switchIsOn);
    Step allow(bool isAllowed, bool switchIsOn);
    Step endAll(bool switchIsOn);
    /// Switching off failed: neither retry nor switch on later.
    void turnOffFailed() noexcept { hold_ = Hold::person; }

    bool isAllowed() const noexcept { return isAllowed_; }
    const std::unordered_set<InstallationID>& wifiPictures() const noexcept { return wifiPictures_; }

    friend bool operator==(const UniversalControlPause&, const UniversalControlPause&) = default;

private:
    enum class Hold : std::uint8_t { none, app, person };

    Step decide(bool switchIsOn) noexcept;

    bool isAllowed_ = false;
    std::unordered_set<InstallationID> wifiPictures_;
    Hold hold_ = Hold::none;
};

} // namespace ov::computer

template <> struct ov::EnumTokens<ov::computer::UniversalControlPause::Step> {
    static constexpr std::array<std::string_view, 4> tokens{"none", "turnOff", "turnOn", "letGo"};
};
