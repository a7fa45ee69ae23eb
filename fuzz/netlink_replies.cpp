// Reads arbitrary bytes as the kernel's routing-socket replies (links, addresses, routes and
// neighbours), then takes what was read through the inventory, the classifier and the cable state,
// as one refresh of the link port would. Every address read must have its family's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <sys/socket.h>

#include "platform/network/CableStateEvaluator.h"
#include "platform/network/InterfaceClassifier.h"
#include "platform/network/LinkInventoryReader.h"
#include "platform/network/RouteNetlinkMessages.h"
#include "platform/network/RouteTables.h"
#include "platform/network/WakeAddressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto links = netlink::links(bytes);
    const auto addresses = netlink::addresses(bytes);
    const auto routes = netlink::routes(bytes);
    const auto neighbours = netlink::neighbours(bytes);
    netlink::changesLinksOrAddresses(bytes);
    for (const auto& address : addresses) {
        const std::size_t expected = address.family == AF_INET ? 4 : 16;
        if (address.address.size() != expected || address.prefixLength > expected * 8) {
            std::abort();
        }
    }
    for (const auto& link : links) {
        if (link.name.empty() || link.index == 0) {
            std::abort();
        }
    }
    const auto kernel = kernelInterfaces(links, addresses);
    // A folder that does not exist: the sysfs side reads as absent.
    const auto inventory = LinkInventoryReader("/nonexistent/orvane-fuzz").inventoryOf(kernel);
    InterfaceClassifier(inventory).classifiedInterfaces();
    CableStateEvaluator::cableState(inventory);
    CableStateEvaluator::linkedPeerCount(inventory);
    const auto wake = WakeAddressReader::interfaces(inventory, kernel);
    WakeAddressReader::hardwareAddresses(wake);
    std::set<std::uint32_t> indexes;
    for (const auto& interface : wake) {
        indexes.insert(interface.index);
    }
    const auto gateways = RouteTables::defaultGateways(routes, indexes);
    RouteTables::routers(gateways, neighbours);
    for (const auto& [index, subnets] : InterfaceAddresses::of(addresses, indexes)) {
        RouteTables::network(gateways.contains(index) ? gateways.at(index) : std::vector<RouteTables::Gateway>{}, {},
                             subnets);
    }
    return 0;
}
