/*
 * Sorts a cable state into one row and reads the title, message, tips, action and network offer
 * from that row. Since the five functions go through the same sorting, what they say about one
 * state belongs together. A disabled service, for instance, gives the bridge-off title and
 * message, no tips, the network settings action and the offer to use the network. The remaining
 * functions give out single texts, some under the same keys as the rows, so a notice and the cable
 * step then use the same words.
 */
#include "text/CableWording.h"

#include "text/TextCatalog.h"

namespace ov {

#define OV_CABLE_WORDING_KEYS(X)                                                                             \
    X(plugIn, "cable.plugIn")                                                                                \
    X(symbolTip, "cable.symbolTip")                                                                          \
    X(usbTip, "cable.usbTip")                                                                                \
    X(useNetwork, "cable.useNetwork")                                                                        \
    X(detected, "cable.detected")                                                                            \
    X(detectedMessage, "cable.detectedMessage")                                                              \
    X(usb, "cable.usb")                                                                                      \
    X(usbMessage, "cable.usbMessage")                                                                        \
    X(usbOnlyMessage, "cable.usbOnlyMessage")                                                                \
    X(portMessage, "cable.portMessage")                                                                      \
    X(bridgeOffMessage, "cable.bridgeOffMessage")                                                            \
    X(bridgeMissingMessage, "cable.bridgeMissingMessage")                                                    \
    X(startingMessage, "cable.startingMessage")                                                              \
    X(accessoryMessage, "cable.accessoryMessage")                                                            \
    X(accessorySettingsTip, "cable.accessorySettingsTip")                                                    \
    X(usedBy, "cable.usedBy")                                                                                \
    X(usedByMessage, "cable.usedByMessage")
OV_TEXT_KEYS(CableWordingKey, OV_CABLE_WORDING_KEYS)
#undef OV_CABLE_WORDING_KEYS

namespace CableWording {

namespace {
using Key = CableWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
// Looks up texts of other tables by their key string, here the attention and common ones. These
// keys are not part of this file's enum, so keys() does not ask for them.
std::string literal(std::string_view key) { return catalog().string(key); }

// The row of the cable table a state selects.
enum class CableRow { linked, serviceMissing, serviceDisabled, configuring, usb, plugIn, accessory };

// The row depends on which alternative the state holds and, for a link that is not ready, on its
// reason as well. Anything not recognised ends as plugIn.
CableRow rowOf(const CableState& state) {
    const auto& value = state.value();
    if (std::holds_alternative<CableState::Linked>(value)) {
        return CableRow::linked;
    }
    if (const auto* notReady = std::get_if<CableState::LinkedNotReady>(&value)) {
        // There is no return after this switch. A reason without a case runs on through the two
        // tests below, which cannot match, and ends as plugIn.
        switch (notReady->reason) {
        case LinkNotReadyReason::serviceMissing: return CableRow::serviceMissing;
        case LinkNotReadyReason::serviceDisabled: return CableRow::serviceDisabled;
        case LinkNotReadyReason::configuring: return CableRow::configuring;
        }
    }
    // Only the alternative is tested, so a plugged cable that is not Thunderbolt gives the usb row
    // without a look at any cause.
    if (std::holds_alternative<CableState::PluggedNotThunderbolt>(value)) {
        return CableRow::usb;
    }
    if (std::holds_alternative<CableState::AwaitingAccessoryApproval>(value)) {
        return CableRow::accessory;
    }
    return CableRow::plugIn;
}
} // namespace

std::string useNetworkTitle() { return text(Key::useNetwork); }
// Shares its key with message() for the serviceDisabled row, as the next two functions do for
// serviceMissing and accessory. A change to one of these texts shows in both places.
std::string turnOnBridgeMessage() { return text(Key::bridgeOffMessage); }
std::string addBridgeMessage() { return text(Key::bridgeMissingMessage); }
std::string allowAccessoryMessage() { return text(Key::accessoryMessage); }
std::string thunderboltPortMessage() { return text(Key::portMessage); }
std::string usedByMessage() { return text(Key::usedByMessage); }
std::string usedBy(const std::string& name) { return catalog().format(Key::usedBy, name); }

std::string title(const CableState& state) {
    switch (rowOf(state)) {
    case CableRow::linked: return text(Key::detected);
    // The three bridge titles and the accessory title use the keys of the attention items, so the
    // cable step and the attention item name the problem in the same words.
    case CableRow::serviceMissing: return literal("attention.bridgeMissing");
    case CableRow::serviceDisabled: return literal("attention.bridgeOff");
    case CableRow::configuring: return literal("attention.bridgeStarting");
    case CableRow::usb: return text(Key::usb);
    case CableRow::plugIn: return text(Key::plugIn);
    case CableRow::accessory: return literal("attention.allowAccessory");
    }
    return text(Key::plugIn);
}

std::optional<std::string> message(const CableState& state) {
    switch (rowOf(state)) {
    case CableRow::linked: return text(Key::detectedMessage);
    case CableRow::serviceMissing: return text(Key::bridgeMissingMessage);
    case CableRow::serviceDisabled: return text(Key::bridgeOffMessage);
    case CableRow::configuring: return text(Key::startingMessage);
    case CableRow::usb: return text(Key::usbMessage);
    // The plugIn row has no message; its two tips say what to try instead. A caller must be ready
    // for a title without a message.
    case CableRow::plugIn: return std::nullopt;
    case CableRow::accessory: return text(Key::accessoryMessage);
    }
    return std::nullopt;
}

// The order in the list is the order shown. Rows other than plugIn and accessory give an empty
// list, not a missing value.
std::vector<std::string> tips(const CableState& state) {
    switch (rowOf(state)) {
    case CableRow::plugIn: return {text(Key::symbolTip), text(Key::usbTip)};
    case CableRow::accessory: return {text(Key::accessorySettingsTip)};
    default: return {};
    }
}

std::optional<std::string> actionTitle(const CableState& state) {
    switch (rowOf(state)) {
    // A missing and a disabled service lead to the same settings. The configuring row takes the
    // default and offers no action, though it still has a title and a message.
    case CableRow::serviceMissing:
    case CableRow::serviceDisabled: return literal("common.openNetworkSettings");
    case CableRow::accessory: return literal("common.openSystemSettings");
    default: return std::nullopt;
    }
}

std::optional<std::string> alternativeTitle(const CableState& state) {
    switch (rowOf(state)) {
    case CableRow::linked:
    case CableRow::usb: return std::nullopt;
    // Covers plugIn, accessory and the three rows of a link that is not ready. A row added later
    // would offer the network unless it is listed above, whereas in actionTitle() it would offer
    // nothing.
    default: return text(Key::useNetwork);
    }
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace CableWording

} // namespace ov
