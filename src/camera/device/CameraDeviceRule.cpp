/*
 * Turns what udev and the driver say of a camera into one set of facts, then picks the camera to
 * capture from a list of them. `facts` only translates and rejects nothing; `choose` filters first
 * and ranks afterwards. The two meet in the transport code, where 0 stands for a bus that was not
 * recognised.
 */
#include "camera/device/CameraDeviceRule.h"

#include "camera/link/CameraIdentifiers.h"

#include <algorithm>

namespace ov::camera {

CameraDeviceFacts CameraDeviceReading::facts(const CameraNodeFacts& node, const V4L2DeviceDescription& description) {
    CameraDeviceFacts facts;
    // The full card name serves as identifier here, while the model below gets the shown form,
    // which may end in an ellipsis.
    facts.uniqueID = node.serial.empty() ? description.card : node.serial;
    facts.kind = node.onFixedPort ? CameraDeviceFacts::Kind::builtIn : CameraDeviceFacts::Kind::external;
    if (node.bus == "usb") {
        facts.transport = CameraDeviceRule::usbTransport;
    } else if (node.bus == "pci") {
        facts.transport = CameraDeviceRule::pciTransport;
    } else if (node.bus == "thunderbolt") {
        facts.transport = CameraDeviceRule::thunderboltTransport;
    } else if (!node.bus && (description.driver == "v4l2 loopback" || description.busInfo.starts_with("platform:v4l2loopback"))) {
        // Reached only when udev gave no bus at all; a node with some other bus name keeps
        // transport 0.
        facts.transport = CameraDeviceRule::virtualTransport;
    }
    facts.model = V4L2DeviceReading::shownName(description.card);
    facts.manufacturer = node.vendor;
    facts.formats = V4L2DeviceReading::cameraFormats(description.formats);
    return facts;
}

std::optional<std::size_t> CameraDeviceRule::choose(const std::vector<CameraDeviceFacts>& devices) {
    std::vector<std::size_t> candidates;
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const auto& device = devices[index];
        if (device.isContinuityCamera || device.transport == virtualTransport || device.model == "Orvane" ||
            device.manufacturer == "Orvane") {
            continue;
        }
        const bool ours = std::any_of(CameraLinkFlavours::allCases.begin(), CameraLinkFlavours::allCases.end(),
                                      [&](CameraLinkFlavour f) { return CameraIdentifiers::carriesPrefix(device.uniqueID, f); });
        if (ours || !CameraDeviceFormatChoice::largest(device.formats)) {
            continue;
        }
        // Indices are kept rather than copies, so the answer refers to the caller's own list and
        // its order breaks ties.
        candidates.push_back(index);
    }
    for (const auto index : candidates) {
        if (devices[index].kind == CameraDeviceFacts::Kind::builtIn) {
            return index;
        }
    }
    for (const auto index : candidates) {
        // An external camera with transport 0 is passed over here, whereas a built-in one was
        // taken above whatever its transport.
        if (devices[index].kind == CameraDeviceFacts::Kind::external && isHardwareTransport(devices[index].transport)) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace ov::camera
