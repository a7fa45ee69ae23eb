#pragma once

#include "platform/network/LinkInventory.h"
#include "core/link/LinkKind.h"
#include "ports/link/LinkFacts.h"

#include <string_view>
#include <vector>

namespace ov {

/// Which kind of link each interface of one inventory is. A pure value over the inventory: it
/// reads nothing and never fails; whatever it cannot recognise is `unknown`.
///
/// A bridge counts as a Thunderbolt link when it bridges Thunderbolt ports only (the active ones
/// when some are active); a bridge of anything else stays unknown and is listed as unidentified.
class InterfaceClassifier {
public:
    explicit InterfaceClassifier(const LinkInventory& inventory) : inventory_(inventory) {}

    /// `unknown` when the inventory has no record of that name.
    LinkKind kind(std::string_view of) const;
    /// Every interface of a known kind and every bridge, sorted by kind (Thunderbolt, Ethernet,
    /// Wi-Fi, USB network, device cable, remote, unknown) and then by name in code-point order.
    std::vector<ClassifiedInterface> classifiedInterfaces() const;

private:
    LinkKind kindOf(const InterfaceRecord& record) const;
    LinkKind bridgeKind(const InterfaceRecord& record) const;
    bool isBridge(const InterfaceRecord& record) const;

    const LinkInventory& inventory_;
};

} // namespace ov
