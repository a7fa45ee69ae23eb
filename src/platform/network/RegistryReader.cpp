/*
 * Scans the Thunderbolt bus once per read and hands the result to the steps after it: the hardware
 * of the asked interfaces, the links to other computers and the receptacles. Sharing that scan
 * gives one physical port the same receptacle number in all three. Receptacles are gathered in a
 * map keyed by number, which the connector, USB, gadget and Thunderbolt steps fill in that order.
 * The helpers at the top turn names and attribute text into values and answer none for what does
 * not fit. Only the root path outlives a call.
 */
#include "platform/network/RegistryReader.h"

#include "platform/network/SysfsText.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <utility>

namespace ov {

namespace {
namespace registry_reader {

namespace fs = std::filesystem;

/// A name the kernel gave never holds a slash and is never "." or "..".
bool isPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// The cap on length bounds the value: four digits reach 9999 at most, so the callers' casts to int
// cannot overflow.
bool isDigits(std::string_view text, std::size_t most) {
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The number N of a name "<prefix>N", N at most `most` digits.
std::optional<int> numbered(std::string_view name, std::string_view prefix, std::size_t most = 4) {
    // The whole rest of the name must be digits, so with prefix "port" the name "port12" gives 12
    // while "port1-partner" and "port" alone give none.
    if (!name.starts_with(prefix) || !isDigits(name.substr(prefix.size()), most)) {
        return std::nullopt;
    }
    return static_cast<int>(*sysfs::decimal(name.substr(prefix.size())));
}

/// A router or XDomain of the Thunderbolt bus: "D-R", domain D in decimal, route R in hexadecimal.
struct BusAddress {
    int domain = 0;
    std::uint64_t route = 0;
    /// The host router's port that leads to the device; a route holds one port a byte.
    std::optional<int> firstHop() const {
        // The lowest byte is the hop nearest the host: route 0x301 leaves by port 1, and 3 is the
        // port taken on the device behind it. Route 0, the host router itself, gives port 0 and so
        // none.
        const auto port = static_cast<int>(route & 0xff);
        return port >= 1 && port <= 63 ? std::optional<int>(port) : std::nullopt;
    }
};

// "0-301" gives domain 0 and route 0x301. A service such as "0-1.0" is refused, because its dot is
// not a hexadecimal digit.
std::optional<BusAddress> busAddress(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || !isDigits(name.substr(0, dash), 4)) {
        return std::nullopt;
    }
    const auto route = name.substr(dash + 1);
    // Sixteen hexadecimal digits are exactly what 64 bits hold.
    if (route.empty() || route.size() > 16 ||
        !std::all_of(route.begin(), route.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return BusAddress{static_cast<int>(*sysfs::decimal(name.substr(0, dash))), *sysfs::hexadecimal(route)};
}

/// The role a connector's "data_role" marks as current: "[host] device" is host. A port of one
/// role may name it alone.
USBDataRole currentRole(const std::optional<std::string>& text) {
    if (!text) {
        return USBDataRole::none;
    }
    std::string_view role(*text);
    // "host [device]" yields "device". Text without brackets is compared whole, and a bracket that
    // is never closed gives no role.
    if (const auto open = role.find('['); open != std::string_view::npos) {
        const auto close = role.find(']', open);
        if (close == std::string_view::npos) {
            return USBDataRole::none;
        }
        role = role.substr(open + 1, close - open - 1);
    }
    if (role == "host") {
        return USBDataRole::host;
    }
    if (role == "device") {
        return USBDataRole::device;
    }
    return USBDataRole::none;
}

/// "20.0 Gb/s" is 20; a speed with a fraction, another unit or anything else is none.
std::optional<int> laneSpeed(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest(*text);
    std::size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
        ++digits;
    }
    // Four digits at most keep the value within an int; text that does not begin with a digit ends
    // here too.
    if (digits == 0 || digits > 4) {
        return std::nullopt;
    }
    const auto whole = static_cast<int>(*sysfs::decimal(rest.substr(0, digits)));
    rest.remove_prefix(digits);
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        std::size_t zeros = 0;
        while (zeros < rest.size() && rest[zeros] == '0') {
            ++zeros;
        }
        // In "10.5 Gb/s" no zero follows the point, so the speed is refused here. "10.05 Gb/s"
        // passes this test but leaves "5 Gb/s", which fails the unit test below.
        if (zeros == 0) {
            return std::nullopt;
        }
        rest.remove_prefix(zeros);
    }
    while (rest.starts_with(' ')) {
        rest.remove_prefix(1);
    }
    // A bare number without a unit is accepted as well.
    if (!rest.empty() && rest != "Gb/s") {
        return std::nullopt;
    }
    return whole;
}

// Values from 0 to 1024 inclusive pass; the bound is tested before the cast, so narrowing to int
// loses nothing.
std::optional<int> smallNumber(const std::optional<std::string>& text) {
    const auto value = text ? sysfs::decimal(*text) : std::nullopt;
    return value && *value >= 0 && *value <= 1024 ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    return text && !text->empty() ? std::move(text) : std::nullopt;
}

/// A name another computer or device gives itself: none when empty or holding control characters.
std::optional<std::string> selfGivenName(std::optional<std::string> text) {
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and count as
    // control characters, so names in UTF-8 would be lost.
    if (!text || std::any_of(text->begin(), text->end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    return nonEmpty(std::move(text));
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

} // namespace registry_reader
} // namespace

// One scan of the bus, built by thunderbolt() and only read afterwards. Security levels are keyed
// by domain, and the ports by domain and port, since port numbers repeat from one domain to the
// next.
struct RegistryReader::Thunderbolt {
    struct Device {
        registry_reader::BusAddress address;
        std::string type;
        std::filesystem::path path;
    };
    struct Port {
        std::optional<int> connector;
        bool isLinkUp = false;
    };
    bool hasController = false;
    std::map<int, std::string> security;
    std::vector<Device> devices;
    /// The host routers' USB4 ports by domain and port.
    std::map<std::pair<int, int>, Port> ports;

    // The connector's number when the port names one, otherwise a made-up number: domain 1, port 3
    // gives 1000 + 100 + 3 = 1103. Connector numbers have at most three digits, so they stay below
    // 1000 and never meet a made-up one. Ports stay below 64, so neighbouring domains do not
    // overlap either.
    int number(int domain, int port) const {
        const auto found = ports.find({domain, port});
        if (found != ports.end() && found->second.connector) {
            return *found->second.connector;
        }
        return 1000 + 100 * domain + port;
    }
};

RegistryReader::Thunderbolt RegistryReader::thunderbolt() const {
    Thunderbolt bus;
    const auto folder = root_ / "bus" / "thunderbolt" / "devices";
    for (const auto& name : sysfs::names(folder)) {
        if (const auto domain = registry_reader::numbered(name, "domain")) {
            // A domain alone proves a controller, even when nothing is plugged in.
            bus.hasController = true;
            bus.security[*domain] = sysfs::text(folder / name / "security").value_or("");
        } else if (const auto address = registry_reader::busAddress(name)) {
            bus.devices.push_back({*address, sysfs::ueventValue(folder / name, "DEVTYPE").value_or(""), folder / name});
        }
    }
    // The ports are read in a second pass, over the finished device list. Only a host router
    // (route 0) is searched, because a receptacle of this machine is a port of its own router, not
    // one of a dock further along.
    for (const auto& device : bus.devices) {
        if (device.address.route != 0 || device.type != "thunderbolt_device") {
            continue;
        }
        for (const auto& child : sysfs::names(device.path)) {
            const auto port = registry_reader::numbered(child, "usb4_port", 2);
            // The same range as firstHop() accepts, so a device's first hop can be looked up among
            // these keys.
            if (!port || *port < 1 || *port > 63) {
                continue;
            }
            Thunderbolt::Port entry;
            if (const auto connector = sysfs::linkTarget(device.path / child / "connector")) {
                entry.connector = registry_reader::numbered(*connector, "port", 3);
            }
            const auto link = sysfs::text(device.path / child / "link");
            // A missing, empty or "none" link attribute all read as a link that is down.
            entry.isLinkUp = link && !link->empty() && *link != "none";
            bus.ports[{device.address.domain, *port}] = entry;
        }
    }
    return bus;
}

// Finds the hardware by following the device link. The wireless mark is set first, so it is kept
// on each way out, including the early returns.
RegistryInterface RegistryReader::interface(const std::string& name, const Thunderbolt& bus) const {
    using Kind = InterfaceHardware::Kind;
    RegistryInterface found;
    const auto here = root_ / "class" / "net" / name;
    std::error_code error;
    found.isWireless =
        std::filesystem::exists(here / "wireless", error) || std::filesystem::exists(here / "phy80211", error);
    // The link is resolved to the real device path because the search below climbs by parent
    // folder, which from the class folder would not lead through the hardware. Failure, as for a
    // virtual interface, leaves the hardware at its defaults.
    const auto device = std::filesystem::canonical(here / "device", error);
    if (error) {
        return found;
    }
    const auto driver = sysfs::linkTarget(here / "device" / "driver").value_or("");
    const auto subsystem = sysfs::linkTarget(device / "subsystem").value_or("");
    auto& hardware = found.hardware;
    // The answer when the search below finds nothing more specific.
    hardware.kind = Kind::networkController;

    if (driver == "thunderbolt-net" || driver == "thunderbolt_net" || subsystem == "thunderbolt") {
        // The interface runs on a service of the XDomain (the link to the other computer).
        hardware.kind = Kind::thunderboltPort;
        // For a service at ".../0-1/0-1.0" the parent folder "0-1" is the address. If the parent
        // is not one, the device's own name up to its dot is tried, which gives "0-1" again.
        auto address = registry_reader::busAddress(device.parent_path().filename().string());
        if (!address) {
            const auto own = device.filename().string();
            address = registry_reader::busAddress(std::string_view(own).substr(0, own.find('.')));
        }
        if (address && address->firstHop()) {
            hardware.receptacle = bus.number(address->domain, *address->firstHop());
        }
        return found;
    }

    auto at = device;
    for (int step = 0; step < ancestorLimit && at.has_relative_path() && at != root_; ++step) {
        const auto own = at.filename().string();
        if (own == "gadget" || own.starts_with("gadget.")) {
            hardware.kind = Kind::usbDeviceMode;
            break;
        }
        // A USB interface also belongs to the usb subsystem but has no idVendor, so the climb
        // passes over it and stops at the device that holds it.
        if (sysfs::linkTarget(at / "subsystem") == "usb" && std::filesystem::exists(at / "idVendor", error)) {
            const auto vendorText = sysfs::text(at / "idVendor");
            const auto vendor = vendorText ? sysfs::hexadecimal(*vendorText) : std::nullopt;
            const auto product = sysfs::text(at / "product");
            // An unreadable vendor is none, which is unequal to the number, so it ends here too.
            // The search stops at the nearest USB device whatever it is; otherwise an adapter
            // would be judged by the hub it hangs on.
            if (vendor != static_cast<std::uint64_t>(appleVendor) || !product) {
                break;
            }
            if (namesComputer(*product)) {
                hardware.kind = Kind::usbLinkToMac;
            } else if (registry_reader::startsWithAny(*product, {"iPhone", "iPad"})) {
                hardware.kind =
                    driver == "cdc_ncm" || driver == "ipheth" ? Kind::usbLinkToHandset : Kind::otherHandsetFunction;
            }
            break;
        }
        at = at.parent_path();
    }
    return found;
}

// The order of the steps matters. Connectors come first because the USB step fills only numbers
// already in the map. The gadget step runs before the Thunderbolt one, so the occupied mark it
// reads means a partner on the connector and not a Thunderbolt link.
std::vector<ReceptacleRecord> RegistryReader::receptacles(const Thunderbolt& bus) const {
    Receptacles byNumber;
    DataRoles roles;
    const auto typec = root_ / "class" / "typec";
    for (const auto& name : sysfs::names(typec)) {
        // The folder also lists partners and cables, such as "port0-partner"; their names are not
        // "port" and digits alone, so they are skipped.
        const auto number = registry_reader::numbered(name, "port", 3);
        if (!number) {
            continue;
        }
        std::error_code error;
        auto& receptacle = byNumber[*number];
        receptacle.number = *number;
        // The partner is looked for both beside the connector and inside its folder.
        receptacle.isOccupied = std::filesystem::exists(typec / (name + "-partner"), error) ||
                                std::filesystem::exists(typec / name / (name + "-partner"), error);
        roles[*number] = registry_reader::currentRole(sysfs::text(typec / name / "data_role"));
    }

    addUSBTransports(byNumber, roles);
    addGadgetTransports(byNumber, roles);
    addThunderboltReceptacles(bus, byNumber);

    std::vector<ReceptacleRecord> listed;
    // The map yields ascending numbers, so the same hardware gives the same order and two
    // snapshots can be compared.
    for (auto& [number, receptacle] : byNumber) {
        listed.push_back(std::move(receptacle));
    }
    return listed;
}

// Traced for bus 1, port 2: hub "usb1" has its ports in "1-0:1.0", the port is "usb1-port2" and a
// device plugged directly into it is "1-2". A connector that several root-hub ports name gets one
// transport for each.
void RegistryReader::addUSBTransports(Receptacles& byNumber, DataRoles& roles) const {
    const auto usb = root_ / "bus" / "usb" / "devices";
    for (const auto& hub : sysfs::names(usb)) {
        const auto busNumber = registry_reader::numbered(hub, "usb", 3);
        if (!busNumber) {
            continue;
        }
        const auto bus = std::to_string(*busNumber);
        const auto hubInterface = usb / hub / (bus + "-0:1.0");
        for (const auto& portName : sysfs::names(hubInterface)) {
            const auto port = registry_reader::numbered(portName, hub + "-port", 3);
            if (!port) {
                continue;
            }
            const auto connectorName = sysfs::linkTarget(hubInterface / portName / "connector");
            const auto connector = connectorName ? registry_reader::numbered(*connectorName, "port", 3) : std::nullopt;
            const auto receptacle = connector ? byNumber.find(*connector) : byNumber.end();
            // A port that names no connector, or one not listed, is passed over; find() is used so
            // that the lookup adds no receptacle.
            if (receptacle == byNumber.end()) {
                continue;
            }
            const auto device = usb / (bus + "-" + std::to_string(*port));
            std::error_code error;
            USBTransportRecord transport;
            // An empty port is still recorded, as an inactive transport without vendor or product.
            transport.isActive = std::filesystem::exists(device / "idVendor", error);
            transport.role = roles[*connector];
            if (transport.isActive) {
                const auto vendor = sysfs::text(device / "idVendor");
                if (const auto value = vendor ? sysfs::hexadecimal(*vendor) : std::nullopt; value && *value <= 0xffff) {
                    transport.vendorID = static_cast<std::int64_t>(*value);
                }
                transport.productName = registry_reader::selfGivenName(sysfs::text(device / "product"));
            }
            receptacle->second.usbTransports.push_back(std::move(transport));
        }
    }
}

// One configured controller is enough. Its state does not say which connector it serves, so each
// occupied connector in device role gets a transport.
void RegistryReader::addGadgetTransports(Receptacles& byNumber, DataRoles& roles) const {
    bool gadgetConfigured = false;
    for (const auto& controller : sysfs::names(root_ / "class" / "udc")) {
        gadgetConfigured =
            gadgetConfigured || sysfs::text(root_ / "class" / "udc" / controller / "state") == "configured";
    }
    for (auto& [number, receptacle] : byNumber) {
        if (gadgetConfigured && receptacle.isOccupied && roles[number] == USBDataRole::device) {
            receptacle.usbTransports.push_back({true, USBDataRole::device, std::nullopt, std::nullopt});
        }
    }
}

// Gathers ports from two sources, since a device may hang on a port that has no usb4_port folder.
// The set keeps a port found both ways from being handled twice.
void RegistryReader::addThunderboltReceptacles(const Thunderbolt& bus, Receptacles& byNumber) {
    std::set<std::pair<int, int>> thunderboltPorts;
    for (const auto& [key, port] : bus.ports) {
        thunderboltPorts.insert(key);
    }
    for (const auto& device : bus.devices) {
        if (const auto hop = device.address.firstHop(); hop && device.address.route != 0) {
            thunderboltPorts.insert({device.address.domain, *hop});
        }
    }
    for (const auto& [domain, port] : thunderboltPorts) {
        const int number = bus.number(domain, port);
        // When the port names a listed connector this is that connector's entry, with its USB
        // transports kept; otherwise a new receptacle is made.
        auto& receptacle = byNumber[number];
        receptacle.number = number;
        receptacle.supportsThunderbolt = true;
        if (const auto found = bus.ports.find({domain, port}); found != bus.ports.end()) {
            // Only ever raised: a partner seen earlier keeps the receptacle occupied while the
            // USB4 link is down.
            receptacle.isOccupied = receptacle.isOccupied || found->second.isLinkUp;
        }
        const auto security = bus.security.count(domain) ? bus.security.at(domain) : std::string();
        const bool asksTheUser = security == "user" || security == "secure";
        for (const auto& device : bus.devices) {
            // Matching by first hop counts devices further down a chain too: routes 0x1 and 0x301
            // both belong to port 1. A device without a valid first hop compares unequal to any
            // port.
            if (device.address.domain != domain || device.address.route == 0 || device.address.firstHop() != port) {
                continue;
            }
            receptacle.isOccupied = true;
            // One unauthorised device anywhere on the chain is enough. Other computers on the link
            // are left out by the type, and an unreadable attribute does not count as "0".
            if (asksTheUser && device.type == "thunderbolt_device" && sysfs::text(device.path / "authorized") == "0") {
                receptacle.isAwaitingApproval = true;
            }
        }
    }
}

std::optional<RegistryReader::Snapshot> RegistryReader::read(const std::vector<std::string>& interfaceNames) const {
    std::error_code error;
    if (!std::filesystem::is_directory(root_ / "class" / "net", error)) {
        return std::nullopt;
    }
    // Read once, before all that uses it, so the parts of a snapshot agree on ports and numbers.
    const auto bus = thunderbolt();
    Snapshot snapshot;
    snapshot.hasThunderboltController = bus.hasController;
    for (const auto& name : interfaceNames) {
        if (registry_reader::isPlainName(name)) {
            // A name asked for twice is read twice but has one entry; a plain name without a
            // device still gets an entry, with default hardware.
            snapshot.interfaces[name] = interface(name, bus);
        }
    }
    for (const auto& device : bus.devices) {
        if (device.type != "thunderbolt_xdomain") {
            continue;
        }
        CrossDomainLinkRecord link;
        // Without a valid first hop the link is still listed, with no receptacle set. The same
        // holds for the attributes below: one that is missing or odd leaves its field empty and
        // does not drop the link.
        if (const auto hop = device.address.firstHop()) {
            link.receptacle = bus.number(device.address.domain, *hop);
        }
        link.vendorName = registry_reader::selfGivenName(sysfs::text(device.path / "vendor_name"));
        link.modelIdentifier = registry_reader::selfGivenName(sysfs::text(device.path / "device_name"));
        link.laneSpeedCode = registry_reader::laneSpeed(sysfs::text(device.path / "rx_speed"));
        link.laneWidthCode = registry_reader::smallNumber(sysfs::text(device.path / "rx_lanes"));
        snapshot.crossDomainLinks.push_back(std::move(link));
    }
    snapshot.receptacles = receptacles(bus);
    return snapshot;
}

} // namespace ov
