/*
 * Passes each request on to the X11, address or listener object that does the work. The coroutines
 * suspend at no point of their own, so the work is done in one go once they are awaited. The only
 * state changed directly here is the flag that keeps the warning about failed sleep to one line.
 */
#include "platform/power/LinuxDisplaySleepControl.h"

#include "core/logging/LogSink.h"

namespace ov {

// `display` is copied to the sleeper and then read again for the input reader, so both look at the
// same display.
LinuxDisplaySleepControl::LinuxDisplaySleepControl(std::unique_ptr<WakeCallListener> listener, LogSink& log,
                                                   WakeAddressReader addresses, std::optional<std::string> display)
    : listener_(std::move(listener)), log_(log), addresses_(std::move(addresses)), screens_(display), input_(XInputLocalInput::open(display)) {}

asio::awaitable<bool> LinuxDisplaySleepControl::sleepScreens() {
    const auto outcome = screens_.sleepNow();
    if (outcome == X11ScreenSleeper::Outcome::slept) {
        co_return true;
    }
    // `exchange` hands back the old value, so of several tasks failing together one logs. A later
    // success does not clear the flag.
    if (!hasSaidNoSleep_.exchange(true)) {
        const char* why = outcome == X11ScreenSleeper::Outcome::noDisplay ? "there is no X display"
                          : outcome == X11ScreenSleeper::Outcome::noPowerManagement
                              ? "the X server has no display power management"
                              : "the X server refused display power management";
        log_.warning(LogCategory::power, std::string("the screens could not be put to sleep: ") + why);
    }
    co_return false;
}

asio::awaitable<std::optional<double>> LinuxDisplaySleepControl::secondsSinceLocalInput() {
    // `input_` may be null, which reads as no input known.
    co_return input_ ? input_->secondsSinceInput() : std::nullopt;
}

asio::awaitable<std::vector<HardwareAddress>> LinuxDisplaySleepControl::wakeAddresses() { co_return addresses_.read(); }

asio::awaitable<std::vector<PeerIPAddress>> LinuxDisplaySleepControl::wakeHosts() { co_return addresses_.hosts(); }

std::optional<std::uint16_t> LinuxDisplaySleepControl::openWakeCallPort() { return listener_->openPort(); }

AsyncQueue<std::vector<std::uint8_t>> LinuxDisplaySleepControl::wakeCalls() { return listener_->calls().makeStream(); }

} // namespace ov
