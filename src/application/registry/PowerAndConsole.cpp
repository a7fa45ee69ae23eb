#include "application/registry/PowerAndConsole.h"

#include "application/devices/DisplayPowerActivities.h"
#include "application/devices/KeyboardMouseChannels.h"

namespace ov {

namespace {
constexpr LogCategory consoleLog = LogCategory::displaySession;
} // namespace

PowerAndConsole::PowerAndConsole(Environment environment, DisplayPowerActivities& activities,
                                 RegistryStanding& standing, DisplayReachability& reachability,
                                 PowerAndConsoleHost& host)
    : environment_(std::move(environment)),
      activities_(activities),
      standing_(standing),
      reachability_(reachability),
      host_(host) {}

void PowerAndConsole::startFrom(const ConsoleState& console) {
    isScreenLocked_ = console.hidesDesktop();
    standing_.isOffConsole = !console.isOnConsole;
    if (environment_.keyboardMouse) {
        environment_.keyboardMouse->screenLocked(isScreenLocked_);
    }
}

asio::awaitable<void> PowerAndConsole::wakeCallReceived(std::vector<std::uint8_t> datagram) {
    // Unsigned datagrams from anyone: only a computer this machine waits for is heard (one that
    // kept the panel awake when this machine fell silent, or that asked it to sleep), and the panel
    // lights at most once per interval however many calls come.
    const auto caller = WakeCallGate::callerOf(datagram);
    if (!caller) {
        co_return;
    }
    bool asked = false;
    if (!wakeCalls_.callers().contains(*caller)) {
        asked = co_await activities_.takesWakeCall(*caller);
    }
    if (!wakeCalls_.take(*caller, asked, environment_.clock.now())) {
        co_return;
    }
    environment_.log.info(LogCategory::power, "a wake call from a Computer this display waits for: the screens wake");
    co_await activities_.lightPanel();
}

asio::awaitable<void> PowerAndConsole::powerChanged(PowerEvent event) {
    switch (event) {
    case PowerEvent::systemWillSleep:
    case PowerEvent::screensDidSleep: {
        // Calls that would wake computers for a sleeping display are pointless.
        if (environment_.computerWake) {
            environment_.computerWake->stop();
        }
        const auto reason = event == PowerEvent::systemWillSleep ? wire::WireSleepReason::systemSleep
                                                                 : wire::WireSleepReason::displaySleep;
        co_await sleepDeliberately(reason);
        // The goodbyes are out: the machine need not wait for them any longer.
        if (event == PowerEvent::systemWillSleep) {
            co_await environment_.power.sleepMayProceed();
        }
        break;
    }
    case PowerEvent::systemDidWake:
    case PowerEvent::screensDidWake: {
        // A wake made at this machine (input within the last seconds) wakes the computers too.
        const bool isWokenHere = co_await activities_.screensWoke();
        if (isWokenHere) {
            host_.askStagedComputersToWake();
        }
        co_await reachability_.checkListenerHealth();
        if (standing_.isSilent) {
            standing_.isSilent = false;
            wakeCalls_.forgetCallers();
            environment_.log.info(consoleLog, "awake: visible to Computers again");
            co_await host_.availabilityChanged();
            co_await reachability_.advertise();
            reachability_.publish();
        }
        if (isWokenHere) {
            co_await host_.wakeRememberedComputers();
        }
        break;
    }
    case PowerEvent::screenLocked:
    case PowerEvent::screenUnlocked:
        co_await consoleChanged();
        break;
    case PowerEvent::sessionLeftConsole: {
        std::string because = "this session left the console";
        co_await leaveConsole(std::move(because));
        co_await consoleChanged();
        break;
    }
    case PowerEvent::sessionReturnedToConsole: {
        co_await consoleChanged();
        std::string because = "this session is on the console again";
        co_await returnToConsole(std::move(because));
        break;
    }
    case PowerEvent::willPowerOff:
        break;
    }
}

asio::awaitable<void> PowerAndConsole::sleepDeliberately(wire::WireSleepReason reason) {
    // A sleep while no computer on the stage keeps the panel awake changes nothing here: a computer
    // whose own screens sleep shows nothing the sleep hides, and its session goes on.
    if (standing_.isSilent || !host_.stageKeepsPanelAwake()) {
        co_return;
    }
    // A sleep a computer asked for, or this display's own a moment ago, leaves the others' pictures
    // lit and tells nobody.
    if (co_await activities_.explainsScreenSleep()) {
        co_await activities_.relightUnderPicture();
        co_return;
    }
    if (standing_.isSilent) {
        co_return;
    }
    standing_.isSilent = true;
    co_await activities_.sleepsUnderSessions();
    // The computers whose pictures kept the panel lit may wake it while this machine is silent.
    const auto callers = host_.sessionComputers();
    wakeCalls_.waitFor(callers);
    environment_.log.info(consoleLog,
                           "asleep during a session: telling every Computer and going silent until the screens wake");
    co_await host_.endEverySession(reason);
    reachability_.publish();
}

asio::awaitable<void> PowerAndConsole::leaveConsole(std::string because) {
    if (standing_.isOffConsole) {
        co_return;
    }
    standing_.isOffConsole = true;
    if (environment_.computerWake) {
        environment_.computerWake->stop();
    }
    host_.declineJoins();
    environment_.log.info(consoleLog, because + ": telling every Computer and closing until it returns");
    co_await host_.endEverySession(std::nullopt);
    co_await reachability_.stopListening();
    reachability_.publish();
}

asio::awaitable<void> PowerAndConsole::returnToConsole(std::string because) {
    if (!standing_.isOffConsole) {
        co_return;
    }
    standing_.isOffConsole = false;
    environment_.log.info(consoleLog, because);
    co_await host_.availabilityChanged();
    if (standing_.isStarted) {
        co_await reachability_.startListening();
    }
    reachability_.publish();
}

asio::awaitable<void> PowerAndConsole::consoleChanged() {
    const auto console = co_await environment_.power.consoleState();
    const bool locked = console.hidesDesktop();
    if (locked == isScreenLocked_) {
        co_return;
    }
    isScreenLocked_ = locked;
    if (environment_.keyboardMouse) {
        environment_.keyboardMouse->screenLocked(locked);
    }
    environment_.log.info(consoleLog, locked ? "the screen is locked or shows another session" : "the screen is unlocked");
    host_.tellEverySession({RoutedSessionInput::LockChanged{locked}});
}

} // namespace ov
