#pragma once

#include "core/identity/Uuid.h"
#include "wire/control/ControlMessage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov::testcomputer {

class ControlTalk;

/// What the computer asks of the display's power, and how long it listens after each step.
struct PowerPlan {
    /// Name "power" in the greeting: the display then states its wake addresses and wake port.
    bool shares = false;
    /// Ask the display to sleep its screens, as a computer does before it sleeps, say this computer's
    /// screens sleep, and listen this many seconds (0: not).
    int askSleepSeconds = 0;
    /// Just before the request, say this computer is awake, asleep and awake again (each awake
    /// notice may ask the display for light), all within a millisecond of the request.
    bool wakesBeforeSleep = false;
    /// After that, send a wake call to the wake port the display stated, say the computer is awake,
    /// and listen this many seconds (0: not).
    int wakeCallSeconds = 0;
};

/// Prints what the display told of its power: its wake addresses and wake port in full (remembered
/// for a wake call). Every other message is printed by its kind when `everyKind`.
class PowerTold {
public:
    void print(const wire::DecodedControlMessage& message, bool everyKind);
    std::optional<std::uint16_t> wakePort() const noexcept { return wakePort_; }

private:
    std::optional<std::uint16_t> wakePort_;
};

/// Runs the plan's requests on a greeted connection as installation `computer` of the display at
/// `host`; 0, or 1 after saying why the wake call could not go out.
int runPower(const PowerPlan& plan, ControlTalk& talk, PowerTold& told, const std::string& host, const Uuid& computer);

} // namespace ov::testcomputer
