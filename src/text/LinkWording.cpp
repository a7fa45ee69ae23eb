/*
 * Turns a LinkKind into its name, into a sentence about a display found over it, or into a
 * "connected" phrase. The first two map the kind to a catalogue key with a switch; connectedVia
 * builds on name(), placing the translated name inside a second translated text. Kinds without
 * wording of their own fall back to neutral text, so callers get an answer for any kind. No state
 * is kept between calls.
 */
#include "text/LinkWording.h"

#include "text/TextCatalog.h"

namespace ov {

#define OV_LINK_WORDING_KEYS(X)                                                                              \
    X(thunderbolt, "link.thunderbolt")                                                                       \
    X(wifi, "link.wifi")                                                                                     \
    X(ethernet, "link.ethernet")                                                                             \
    X(usb, "link.usb")                                                                                       \
    X(cable, "link.cable")                                                                                   \
    X(network, "link.network")                                                                               \
    X(remote, "link.remote")                                                                                 \
    X(unknown, "link.unknown")                                                                               \
    X(foundThunderbolt, "link.foundThunderbolt")                                                             \
    X(foundWifi, "link.foundWifi")                                                                           \
    X(foundEthernet, "link.foundEthernet")                                                                   \
    X(foundUSB, "link.foundUSB")                                                                             \
    X(foundCable, "link.foundCable")                                                                         \
    X(found, "link.found")                                                                                   \
    X(connectedVia, "link.connectedVia")
OV_TEXT_KEYS(LinkWordingKey, OV_LINK_WORDING_KEYS)
#undef OV_LINK_WORDING_KEYS

namespace LinkWording {

using Key = LinkWordingKey;

// The switch has no default, which lets a compiler that checks switches point out a new kind left
// unhandled. The return after it covers a value outside the enumerators.
std::string name(LinkKind link) {
    switch (link) {
    case LinkKind::unknown: return TextCatalog::own().string(Key::unknown);
    case LinkKind::deviceCable: return TextCatalog::own().string(Key::cable);
    case LinkKind::usbNetwork: return TextCatalog::own().string(Key::usb);
    case LinkKind::wifi: return TextCatalog::own().string(Key::wifi);
    case LinkKind::ethernet: return TextCatalog::own().string(Key::ethernet);
    case LinkKind::thunderbolt: return TextCatalog::own().string(Key::thunderbolt);
    case LinkKind::remote: return TextCatalog::own().string(Key::remote);
    }
    return TextCatalog::own().string(Key::unknown);
}

std::string found(LinkKind link, const std::string& displayName) {
    // Starts on the general sentence, so a value that matches no case still has a key to format.
    Key key = Key::found;
    switch (link) {
    case LinkKind::deviceCable: key = Key::foundCable; break;
    case LinkKind::usbNetwork: key = Key::foundUSB; break;
    case LinkKind::wifi: key = Key::foundWifi; break;
    case LinkKind::ethernet: key = Key::foundEthernet; break;
    case LinkKind::thunderbolt: key = Key::foundThunderbolt; break;
    case LinkKind::unknown:
    // These two kinds share the sentence that names no link: for a remote display called "Studio",
    // "link.found" is filled with "Studio".
    case LinkKind::remote: key = Key::found; break;
    }
    return TextCatalog::own().format(key, displayName);
}

std::string connectedVia(LinkKind link) {
    // A link of no known kind (this machine itself, a bridge nobody names) is not named.
    if (link == LinkKind::unknown) {
        // This phrase has no placeholder and no entry in the key list, so it is read by its
        // literal name.
        return TextCatalog::own().string(std::string_view("link.connected"));
    }
    // Two lookups: for wifi, name() fetches "link.wifi", and that text fills the placeholder in
    // "link.connectedVia".
    return TextCatalog::own().format(Key::connectedVia, name(link));
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace LinkWording

} // namespace ov
