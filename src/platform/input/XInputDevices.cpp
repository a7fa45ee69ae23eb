/*
 * Answers two questions about an X server's XInput extension, each with requests that wait for the
 * server's reply.
 */
#include "platform/input/XInputDevices.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>

namespace ov::xinput {

std::optional<int> opcodeOfVersion22(::Display* x) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(x, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(x, &major, &minor) != Success || major < 2) {
        return std::nullopt;
    }
    return opcode;
}

bool isTestDevice(::Display* x, int device) {
    // Properties are listed as atoms, so the name is turned into one first; a device without
    // properties may give null, which counts as not found.
    const Atom testDevice = XInternAtom(x, "XTEST Device", False);
    int count = 0;
    Atom* properties = XIListProperties(x, device, &count);
    const bool found = properties != nullptr && std::find(properties, properties + count, testDevice) != properties + count;
    if (properties != nullptr) {
        XFree(properties);
    }
    return found;
}

} // namespace ov::xinput
