#include "ports/channel/NetworkInterfaceID.h"

#include <net/if.h>

namespace ov {

std::optional<NetworkInterfaceID> NetworkInterfaceID::fromSystemIndex(std::uint32_t systemIndex) {
    // One byte beyond the longest name the kernel writes, zeroed, so the name always ends.
    std::array<char, IF_NAMESIZE + 1> name{};
    if (systemIndex == 0 || ::if_indextoname(systemIndex, name.data()) == nullptr) {
        return std::nullopt;
    }
    return NetworkInterfaceID{std::string(name.data())};
}

} // namespace ov
