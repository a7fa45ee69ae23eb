/*
 * Forces the screens off through DPMS, first enabling DPMS where it was disabled. `owesDisable_`
 * records that debt, and a watch thread polls until the screens are lit and then pays it through
 * `giveBack`; the destructor pays what is still owed. The mutex guards the connection and both
 * flags between callers and the watch.
 */
#include "platform/power/X11ScreenSleeper.h"
#include "platform/display/XlibConnectionLoss.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <utility>

namespace ov {

struct X11ScreenSleeper::Connection {
    ::Display* x = nullptr;
    ~Connection() {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
    }
};

X11ScreenSleeper::X11ScreenSleeper(std::optional<std::string> display) : display_(std::move(display)) {}

X11ScreenSleeper::~X11ScreenSleeper() {
    // Joined before the lock is taken: the watch needs the mutex to return from its wait, so
    // joining with it held would deadlock.
    if (watch_.joinable()) {
        watch_.request_stop();
        watch_.join();
    }
    const std::lock_guard lock(mutex_);
    giveBack();
}

bool X11ScreenSleeper::connect() {
    if (connection_) {
        return true;
    }
    ::Display* x = XlibConnectionLoss::openSurvivingLoss(display_);
    if (x == nullptr) {
        return false;
    }
    connection_ = std::make_unique<Connection>();
    connection_->x = x;
    return true;
}

X11ScreenSleeper::Outcome X11ScreenSleeper::sleepNow() {
    const std::lock_guard lock(mutex_);
    if (!connect()) {
        return Outcome::noDisplay;
    }
    auto* x = connection_->x;
    int eventBase = 0;
    int errorBase = 0;
    if (!DPMSQueryExtension(x, &eventBase, &errorBase) || !DPMSCapable(x)) {
        return Outcome::noPowerManagement;
    }
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(x, &level, &enabled)) {
        return Outcome::refused;
    }
    if (!enabled) {
        DPMSEnable(x);
        XSync(x, False);
        // Enabling brings no reply of its own, so the state is asked again; only a confirmed
        // change is owed back.
        if (!DPMSInfo(x, &level, &enabled) || !enabled) {
            return Outcome::refused;
        }
        owesDisable_ = true;
    }
    DPMSForceLevel(x, DPMSModeOff);
    XSync(x, False);
    // A second call while the watch runs finds DPMS enabled, keeps the debt and leaves that one
    // thread running.
    if (owesDisable_ && !isWatching_) {
        // A watch that gave the setting back before has ended, or is just leaving.
        if (watch_.joinable()) {
            // Joining under the lock cannot deadlock here: the watch clears `isWatching_` as its
            // last step under this mutex and does not take it again.
            watch_.join();
        }
        isWatching_ = true;
        watch_ = std::jthread([this](std::stop_token stop) { watchForLight(stop); });
    }
    return Outcome::slept;
}

void X11ScreenSleeper::watchForLight(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (owesDisable_) {
        // Stopped: the sleeper is going and gives the setting back itself.
        if (stopped_.wait_for(lock, stop, lightPoll, [&stop] { return stop.stop_requested(); })) {
            return;
        }
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        // A server that no longer answers has lost the setting with its connection.
        if (!DPMSInfo(connection_->x, &level, &enabled)) {
            owesDisable_ = false;
        } else if (!enabled || level == DPMSModeOn) {
            giveBack();
        }
    }
    isWatching_ = false;
}

void X11ScreenSleeper::giveBack() {
    // The debt is cleared as it is read, so it is paid at most once; DPMS that something else has
    // disabled meanwhile is left alone.
    if (!std::exchange(owesDisable_, false) || !connection_) {
        return;
    }
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (DPMSInfo(connection_->x, &level, &enabled) && enabled) {
        DPMSDisable(connection_->x);
        XSync(connection_->x, False);
    }
}

} // namespace ov
