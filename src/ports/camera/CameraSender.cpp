/*
 * Tests a frame in order: a live lease, section sizes equal to the header's, then a prefix that
 * builds.
 */
#include "ports/camera/CameraSender.h"

#include "wire/text/WireError.h"

namespace ov {

bool isWellFormedCameraFrame(const OutboundFrame& frame) noexcept {
    if (!frame.lease || frame.lease->isReleased()) {
        return false;
    }
    if (frame.lease->firstSection().size() != frame.header.content.firstSectionLength() ||
        frame.lease->secondSection().size() != frame.header.content.secondSectionLength()) {
        return false;
    }
    // The prefix is built only for its checks; an exception escaping this noexcept function would
    // terminate the program.
    try {
        static_cast<void>(frame.header.cameraMessagePrefix());
    } catch (const wire::WireError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace ov
