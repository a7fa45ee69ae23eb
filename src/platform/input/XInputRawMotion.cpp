/*
 * Adds up the pointing devices' own motion from the raw events queued on a private X connection.
 * Opening selects the events, then reads the devices and the pointer's first place into reading_.
 * After that, take drains Xlib's queue, has reading_ interpret each raw event by its source
 * device, and reads the devices again when they change. Once Xlib's exit handler marks the
 * connection lost, take stops reading and descriptor answers -1.
 */
#include "platform/input/XInputRawMotion.h"

#include "core/logging/LogSink.h"
#include "platform/display/XlibConnectionLoss.h"
#include "platform/input/XInputDevices.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace ov {

// Xlib keeps the address of lost, so this lives on the heap: passing the unique_ptr on to the
// source leaves the address valid.
struct XInputRawMotion::Connection {
    ::Display* x = nullptr;
    int opcode = 0;
    /// Set when the server dropped the connection; every later call on it returns at once.
    bool lost = false;
    ~Connection() {
        if (x != nullptr) {
            XCloseDisplay(x);
        }
    }
};

namespace {

/// Xlib's exit handler of a broken connection: the source ends instead of the program.
void connectionLost(::Display*, void* connection) { *static_cast<bool*>(connection) = true; }

// Axis 0 alone decides the kind; a device without it stays relative. The span turns device units
// into pixels later: with an axis from 0 to 4000 across a 2000 pixel screen, a move of 100 units
// is 50 pixels.
RawMotionDevice deviceOf(const XIDeviceInfo& info, double screenWidth, double screenHeight) {
    RawMotionDevice device;
    device.screenWidth = screenWidth;
    device.screenHeight = screenHeight;
    for (int index = 0; index < info.num_classes; ++index) {
        // The classes also describe buttons, keys and more, so the type must be known before the
        // cast to a valuator.
        if (info.classes[index]->type != XIValuatorClass) {
            continue;
        }
        const auto* axis = reinterpret_cast<const XIValuatorClassInfo*>(info.classes[index]);
        if (axis->number == 0) {
            device.kind = axis->mode == XIModeAbsolute ? RawMotionDevice::Kind::absolute : RawMotionDevice::Kind::relative;
            device.spanX = axis->max - axis->min;
        } else if (axis->number == 1) {
            device.spanY = axis->max - axis->min;
        }
    }
    return device;
}

/// The values the event carries for the first two axes (x and y).
RawAxes axesOf(const XIRawEvent& event) {
    RawAxes axes;
    const double* value = event.valuators.values;
    // An event with an empty mask has no axes to test, hence the limit by mask length.
    const int axisCount = std::min(event.valuators.mask_len * 8, 2);
    for (int axis = 0; axis < axisCount; ++axis) {
        // Values are packed: only axes whose bit is set have one, so the pointer advances only
        // then. With just bit 1 set, the first value belongs to y.
        if (XIMaskIsSet(event.valuators.mask, axis)) {
            (axis == 0 ? axes.x : axes.y) = *value++;
        }
    }
    return axes;
}

} // namespace

std::unique_ptr<XInputRawMotion> XInputRawMotion::open(LogSink& log, const std::optional<std::string>& display) {
    auto connection = std::make_unique<Connection>();
    connection->x = XlibConnectionLoss::openSurvivingLoss(display);
    if (connection->x == nullptr) {
        log.info(LogCategory::app, "The X server could not be reached for the mouse's motion; pointer moves are "
                                   "forwarded by their positions");
        return nullptr;
    }
    // Set before the first request that follows, since without it a connection lost during any of
    // them would end the program.
    XSetIOErrorExitHandler(connection->x, connectionLost, &connection->lost);
    const auto opcode = xinput::opcodeOfVersion22(connection->x);
    if (!opcode) {
        log.info(LogCategory::app, "The X server has no XInput 2 raw motion; pointer moves are forwarded by their "
                                   "positions");
        return nullptr;
    }
    connection->opcode = *opcode;
    const ::Window root = DefaultRootWindow(connection->x);
    // Raw events are sent to the root window only, and to every client that asks, grabs or not.
    unsigned char motion[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(motion, XI_RawMotion);
    unsigned char devices[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(devices, XI_HierarchyChanged);
    XISetMask(devices, XI_DeviceChanged);
    // XInput accepts hierarchy changes for XIAllDevices only. Raw motion is asked of the masters,
    // because asking it of all devices would bring the same motion from both the slave and its
    // master, and it would be added twice.
    XIEventMask masks[] = {{XIAllMasterDevices, static_cast<int>(sizeof motion), motion},
                           {XIAllDevices, static_cast<int>(sizeof devices), devices}};
    XISelectEvents(connection->x, root, masks, 2);
    auto source = std::unique_ptr<XInputRawMotion>(new XInputRawMotion(std::move(connection)));
    // Devices are read after the events are selected, so a change that falls in between is still
    // announced and leads to another reading.
    source->readDevices();
    if (const auto now = source->pointer()) {
        source->reading_.pointerIs(*now);
    }
    return source;
}

XInputRawMotion::XInputRawMotion(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

XInputRawMotion::~XInputRawMotion() = default;

int XInputRawMotion::descriptor() const { return connection_->lost ? -1 : ConnectionNumber(connection_->x); }

void XInputRawMotion::readDevices() {
    ::Display* x = connection_->x;
    const double width = DisplayWidth(x, DefaultScreen(x));
    const double height = DisplayHeight(x, DefaultScreen(x));
    int count = 0;
    XIDeviceInfo* infos = XIQueryDevice(x, XIAllDevices, &count);
    std::unordered_map<int, RawMotionDevice> devices;
    for (int index = 0; index < count; ++index) {
        const XIDeviceInfo& info = infos[index];
        // Events are looked up by sourceid, the physical or test device behind a master, so only
        // slave pointers are kept.
        if (info.use != XISlavePointer) {
            continue;
        }
        RawMotionDevice device = deviceOf(info, width, height);
        // This overrides the kind found from the axes, which cannot tell the test device from an
        // ordinary one.
        if (xinput::isTestDevice(x, info.deviceid)) {
            device.kind = RawMotionDevice::Kind::xtest;
        }
        devices.emplace(info.deviceid, device);
    }
    if (infos != nullptr) {
        XIFreeDeviceInfo(infos);
    }
    reading_.setDevices(std::move(devices));
}

std::optional<StageVector> XInputRawMotion::pointer() const {
    ::Display* x = connection_->x;
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // The query answers False when the pointer is on another screen, where its coordinates would
    // not fit this root window.
    if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
        return std::nullopt;
    }
    return StageVector{static_cast<double>(rootX), static_cast<double>(rootY)};
}

std::optional<StageVector> XInputRawMotion::take() {
    ::Display* x = connection_->x;
    StageVector sum;
    bool moved = false;
    // Read once, when a test device's event needs it: the place after every event queued so far.
    std::optional<StageVector> pointerAfter;
    // Kept apart from pointerAfter, which stays empty after a failed query; the query is then not
    // repeated for each further event.
    bool pointerRead = false;
    // Until Xlib holds nothing more: a reply read meanwhile (the pointer's, the devices') may have
    // queued events that the descriptor will not announce again.
    while (!connection_->lost && XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        XGenericEventCookie& cookie = event.xcookie;
        // The extension's opcode is compared because event type numbers such as XI_RawMotion have
        // meaning only within XInput. Data fetched here must be freed at the end of the pass.
        if (cookie.type != GenericEvent || cookie.extension != connection_->opcode || !XGetEventData(x, &cookie)) {
            continue;
        }
        if (cookie.evtype == XI_RawMotion) {
            const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
            if (reading_.needsPointer(raw.sourceid) && !pointerRead) {
                pointerAfter = pointer();
                pointerRead = true;
            }
            if (const auto motion = reading_.motion(raw.sourceid, axesOf(raw), pointerAfter)) {
                sum.x += motion->x;
                sum.y += motion->y;
                moved = true;
            }
        } else if (cookie.evtype == XI_HierarchyChanged ||
                   (cookie.evtype == XI_DeviceChanged &&
                    static_cast<const XIDeviceChangedEvent*>(cookie.data)->reason == XIDeviceChange)) {
            // A device came, went or changed its axes (a master's switch between its devices is
            // not a change of either).
            readDevices();
        }
        XFreeEventData(x, &cookie);
    }
    // Moves that cancel out, such as 3 and then -3, count as no motion.
    if (!moved || (sum.x == 0 && sum.y == 0)) {
        return std::nullopt;
    }
    return sum;
}

} // namespace ov
