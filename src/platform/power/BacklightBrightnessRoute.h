#pragma once

#include "platform/power/BrightnessRoute.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct sd_bus;

namespace ov {

/// The panel's backlight on Linux: read from `/sys/class/backlight/<device>` (brightness over
/// max_brightness), written through systemd-logind's `SetBrightness` on this program's session,
/// which needs no root. The device is the first, by name, of the firmware backlights, else of the
/// platform ones, else of the raw ones. A backlight keeps its level while the screens sleep.
///
/// Promises: `open` gives none where there is no backlight; a write without a bus or logind, one
/// logind refuses, or one it has not answered within the bus's call limit (2 s), is false. Writes
/// are not safe to make concurrently with one another (the control serialises them); a read, which
/// touches only the device's files, may run beside one.
class BacklightBrightnessRoute final : public BrightnessRoute {
public:
    static std::unique_ptr<BacklightBrightnessRoute> open(std::filesystem::path folder = "/sys/class/backlight",
                                                          std::optional<std::string> busAddress = std::nullopt);
    ~BacklightBrightnessRoute() override;

    std::string name() const override { return "backlight " + device_; }
    bool keepsLevelOverPanelSleep() const override { return true; }
    std::optional<double> read() override;
    bool write(double level) override;

    /// The chosen device's name.
    const std::string& device() const noexcept { return device_; }

private:
    BacklightBrightnessRoute(std::filesystem::path folder, std::string device, std::optional<std::string> busAddress);
    std::optional<long> maximum() const;

    std::filesystem::path folder_;
    std::string device_;
    std::optional<std::string> busAddress_;
    sd_bus* bus_ = nullptr;
};

} // namespace ov
