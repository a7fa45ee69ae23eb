/*
 * Follows raw XInput 2 events on one thread and keeps the time of the latest one that no XTest
 * device made. `open` selects the events and reads the test devices before the thread starts; from
 * then on only `follow` uses the connection until the thread is joined, so it needs no lock.
 * Readers share only the atomic `lastInput_` with the thread.
 */
#include "platform/power/XInputLocalInput.h"

#include "platform/display/XlibConnectionLoss.h"
#include "platform/input/XInputDevices.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <poll.h>
#include <unordered_set>

namespace ov {

struct XInputLocalInput::Connection {
    ::Display* x = nullptr;
    int opcode = 0;
    /// The server's XTest devices, whose events are programs', not a person's.
    std::unordered_set<int> testDevices;
    // Set by the exit handler, which Xlib runs on the thread whose call found the connection
    // broken; it ends the loop in `follow`.
    bool lost = false;
    ~Connection() {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
    }

    void readTestDevices() {
        testDevices.clear();
        int count = 0;
        XIDeviceInfo* infos = XIQueryDevice(x, XIAllDevices, &count);
        for (int index = 0; index < count; ++index) {
            if (xinput::isTestDevice(x, infos[index].deviceid)) {
                testDevices.insert(infos[index].deviceid);
            }
        }
        if (infos != nullptr) {
            XIFreeDeviceInfo(infos);
        }
    }
};

namespace {
// Xlib's default exit handler ends the process; this one only marks the loss.
void localInputConnectionLost(::Display*, void* lost) { *static_cast<bool*>(lost) = true; }
} // namespace

std::unique_ptr<XInputLocalInput> XInputLocalInput::open(const std::optional<std::string>& display) {
    auto connection = std::make_unique<Connection>();
    connection->x = XlibConnectionLoss::openSurvivingLoss(display);
    if (connection->x == nullptr) {
        return nullptr;
    }
    // The flag's address stays valid when ownership moves into the object, as only the pointer to
    // the heap-allocated `Connection` moves.
    XSetIOErrorExitHandler(connection->x, localInputConnectionLost, &connection->lost);
    const auto opcode = xinput::opcodeOfVersion22(connection->x);
    if (!opcode) {
        return nullptr;
    }
    connection->opcode = *opcode;
    // Raw events go to the root window, to every client that asks, whatever holds a grab.
    unsigned char input[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(input, XI_RawKeyPress);
    XISetMask(input, XI_RawButtonPress);
    XISetMask(input, XI_RawMotion);
    XISetMask(input, XI_HierarchyChanged);
    // Hierarchy events can be selected only for XIAllDevices, so the mask names no single device.
    XIEventMask mask{XIAllDevices, static_cast<int>(sizeof input), input};
    XISelectEvents(connection->x, DefaultRootWindow(connection->x), &mask, 1);
    // Read after the events are selected, so a device added in between still brings a hierarchy
    // event and with it a fresh list.
    connection->readTestDevices();
    XFlush(connection->x);
    return std::unique_ptr<XInputLocalInput>(new XInputLocalInput(std::move(connection)));
}

XInputLocalInput::XInputLocalInput(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), thread_([this](const std::stop_token& stop) { follow(stop); }) {}

XInputLocalInput::~XInputLocalInput() {
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<double> XInputLocalInput::secondsSinceInput() const {
    const auto last = lastInput_.load();
    if (last == 0) {
        return std::nullopt;
    }
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    // A difference of 3,500,000,000 ns gives 3.5; a negative one would count as 0.
    return static_cast<double>(std::max<std::int64_t>(0, now - last)) / 1e9;
}

void XInputLocalInput::follow(const std::stop_token& stop) {
    ::Display* x = connection_->x;
    while (!stop.stop_requested() && !connection_->lost) {
        // Asked before polling, because events Xlib has already queued would not make the socket
        // readable.
        if (XPending(x) == 0) {
            // Woken a few times a second to see whether the object ends.
            pollfd ready{ConnectionNumber(x), POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0) {
                continue;
            }
            // Readable bytes need not make up an event; `XNextEvent` would then block and a stop
            // request would go unseen.
            if (XPending(x) == 0) {
                if ((ready.revents & (POLLHUP | POLLERR)) != 0) {
                    return;
                }
                continue;
            }
        }
        XEvent event;
        XNextEvent(x, &event);
        XGenericEventCookie& cookie = event.xcookie;
        // `XGetEventData` comes last, so it claims data only for this extension's events; a claim
        // that succeeds is released by `XFreeEventData` below.
        if (cookie.type != GenericEvent || cookie.extension != connection_->opcode || !XGetEventData(x, &cookie)) {
            continue;
        }
        if (cookie.evtype == XI_HierarchyChanged) {
            connection_->readTestDevices();
        } else {
            // Raw events carry the device that made them (a physical one, or an XTest device).
            const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
            if (!connection_->testDevices.contains(raw.sourceid) && !connection_->testDevices.contains(raw.deviceid)) {
                lastInput_.store(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
            }
        }
        XFreeEventData(x, &cookie);
    }
}

} // namespace ov
