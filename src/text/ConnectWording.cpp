#include "text/ConnectWording.h"

#include "text/IcuText.h"
#include "text/LinkWording.h"
#include "text/TextCatalog.h"

#include <array>
#include <variant>

namespace ov {

#define OV_CONNECT_WORDING_KEYS(X)                                                                           \
    X(looking, "connect.looking")                                                                            \
    X(lookingMessage, "connect.lookingMessage")                                                              \
    X(notFound, "connect.notFound")                                                                          \
    X(openTip, "connect.openTip")                                                                            \
    X(restartingTip, "connect.restartingTip")                                                                \
    X(sameLinkTip, "connect.sameLinkTip")                                                                    \
    X(localNetworkMessage, "connect.localNetworkMessage")                                                    \
    X(lookingForAnother, "connect.lookingForAnother")                                                        \
    X(lookingForAnotherMessage, "connect.lookingForAnotherMessage")                                          \
    X(alreadyConnected, "connect.alreadyConnected")                                                          \
    X(choose, "connect.choose")                                                                              \
    X(chooseMessage, "connect.chooseMessage")                                                                \
    X(notInListTip, "connect.notInListTip")                                                                  \
    X(connectButton, "connect.connectButton")                                                                \
    X(connectDisplay, "connect.connectDisplay")                                                              \
    X(linkLocalRepair, "connect.linkLocalRepair")                                                            \
    X(displayIPv6Off, "connect.displayIPv6Off")
OV_TEXT_KEYS(ConnectWordingKey, OV_CONNECT_WORDING_KEYS)
#undef OV_CONNECT_WORDING_KEYS

namespace ConnectWording {

namespace {
using Key = ConnectWordingKey;
using Kind = PeerSearchState::Kind;
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
std::string literal(std::string_view key) { return catalog().string(key); }
} // namespace

std::string lookingForAnotherTitle() { return text(Key::lookingForAnother); }
std::string lookingForAnotherMessage() { return text(Key::lookingForAnotherMessage); }
std::string chooseTitle() { return text(Key::choose); }
std::string chooseMessage() { return text(Key::chooseMessage); }
std::string notInListTip() { return text(Key::notInListTip); }
std::string connectButtonTitle() { return text(Key::connectButton); }
std::string alreadyConnected(const std::string& name) { return catalog().format(Key::alreadyConnected, name); }
std::string connectLabel(const std::string& name) { return catalog().format(Key::connectDisplay, name); }
std::string displayIPv6Off(const std::string& name) { return catalog().format(Key::displayIPv6Off, name); }

std::string title(const PeerSearchState& state, const std::string& displayName) {
    switch (state.kind) {
    case Kind::found: return LinkWording::found(state.link.value_or(LinkKind::unknown), displayName);
    case Kind::searching: return text(Key::looking);
    case Kind::notFound: return text(Key::notFound);
    case Kind::localNetworkDenied: return literal("attention.localNetworkDenied");
    }
    return text(Key::looking);
}

std::optional<std::string> message(const PeerSearchState& state, const LinkLocalVerdict& linkLocal, bool canRepair,
                                   bool repairDidNotHelp, const std::optional<std::string>& ipv6OffDisplay) {
    switch (state.kind) {
    case Kind::searching: return text(Key::lookingMessage);
    case Kind::localNetworkDenied: return text(Key::localNetworkMessage);
    case Kind::found: return std::nullopt;
    case Kind::notFound: break;
    }
    const auto* missing = std::get_if<LinkLocalVerdict::Missing>(&linkLocal.value);
    if (missing == nullptr) {
        if (ipv6OffDisplay) {
            return displayIPv6Off(*ipv6OffDisplay);
        }
        return std::nullopt;
    }
    if (const auto* off = std::get_if<LinkLocalCause::IPv6Off>(&missing->cause.value)) {
        const std::array<std::string, 1> services{icutext::list(off->services, catalog().presentationLocale())};
        return catalog().fill(off->services.size() >= 2 ? "permissions.ipv6OffSeveral" : "permissions.ipv6Off",
                              services);
    }
    if (std::holds_alternative<LinkLocalCause::CgaBroken>(missing->cause.value)) {
        if (canRepair && !repairDidNotHelp) {
            return text(Key::linkLocalRepair);
        }
        return literal(canRepair ? "permissions.linkLocalRepairDidNotHelp" : "permissions.linkLocalAdministratorCaption");
    }
    return literal("permissions.linkLocalRestartCaption");
}

std::optional<std::string> progressLine(const PeerSearchState& state) {
    if (state.kind == Kind::found) {
        return literal("status.connecting");
    }
    return std::nullopt;
}

std::vector<std::string> tips(const PeerSearchState& state) {
    if (state.kind != Kind::notFound) {
        return {};
    }
    return {text(Key::openTip), text(Key::restartingTip), literal("speedTest.awake"), text(Key::sameLinkTip)};
}

std::optional<std::string> actionTitle(const PeerSearchState& state) {
    switch (state.kind) {
    case Kind::notFound: return literal("common.tryAgain");
    case Kind::localNetworkDenied: return literal("common.openSystemSettings");
    default: return std::nullopt;
    }
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace ConnectWording

} // namespace ov
