/*
 * Renders the resolved address as text, with the interface name added to link-local IPv6
 * addresses, and gives an empty string when the conversion fails.
 */
#include "discovery/ResolvedServiceInstance.h"

#include <arpa/inet.h>
#include <array>
#include <net/if.h>

namespace ov {

std::string ResolvedServiceInstance::connectableHost() const {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const int family = address.family() == IPAddress::Family::v4 ? AF_INET : AF_INET6;
    if (::inet_ntop(family, address.bytes().data(), text.data(), text.size()) == nullptr) {
        return {};
    }
    std::string host(text.data());
    if (family == AF_INET6 && address.isLinkLocal()) {
        std::array<char, IF_NAMESIZE> name{};
        // When the index matches no interface, the address is returned without its "%" part.
        if (::if_indextoname(instance.interfaceIndex, name.data()) != nullptr) {
            host += '%';
            host += name.data();
        }
    }
    return host;
}

} // namespace ov
