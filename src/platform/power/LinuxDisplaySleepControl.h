#pragma once

#include "platform/network/WakeAddressReader.h"
#include "platform/network/WakeCallListener.h"
#include "platform/power/X11ScreenSleeper.h"
#include "platform/power/XInputLocalInput.h"
#include "ports/power/WakePorts.h"

#include <atomic>
#include <memory>

namespace ov {

class LogSink;

/// The screens' sleep and the display's wake reception on Linux: the screens sleep through the X
/// server's power management, a person's last input comes from XInput 2 raw events (not from the
/// server's idle time, which this program resets itself whenever it lights the screens), the wake
/// addresses and hosts from the kernel's interfaces, and wake calls from the listener this control
/// owns.
///
/// Promises: safe to call from any task. Where the screens cannot be put to sleep (no X display,
/// no power management, as under Xvfb or Wayland), `sleepScreens` answers false and says why once
/// in the log. The seconds since a person's input are none until the first input seen after the
/// control was made, and for good without an X display with XInput 2.
class LinuxDisplaySleepControl final : public DisplaySleepControl {
public:
    /// `display` names the X display; none: the one `DISPLAY` names. `log` outlives the control.
    LinuxDisplaySleepControl(std::unique_ptr<WakeCallListener> listener, LogSink& log,
                             WakeAddressReader addresses = WakeAddressReader(),
                             std::optional<std::string> display = std::nullopt);

    asio::awaitable<bool> sleepScreens() override;
    asio::awaitable<std::optional<double>> secondsSinceLocalInput() override;
    asio::awaitable<std::vector<HardwareAddress>> wakeAddresses() override;
    asio::awaitable<std::vector<PeerIPAddress>> wakeHosts() override;
    std::optional<std::uint16_t> openWakeCallPort() override;
    AsyncQueue<std::vector<std::uint8_t>> wakeCalls() override;

private:
    const std::unique_ptr<WakeCallListener> listener_;
    LogSink& log_;
    const WakeAddressReader addresses_;
    X11ScreenSleeper screens_;
    const std::unique_ptr<XInputLocalInput> input_;
    std::atomic<bool> hasSaidNoSleep_ = false;
};

} // namespace ov
