#include "text/PermissionsWording.h"

#include "text/IcuText.h"
#include "text/TextCatalog.h"

#include <algorithm>
#include <variant>

namespace ov {

#define OV_PERMISSIONS_WORDING_KEYS(X)                                                                       \
    X(accessibility, "permissions.accessibility")                                                            \
    X(accessibilityCaption, "permissions.accessibilityCaption")                                              \
    X(toggleEntry, "permissions.toggleEntry")                                                                \
    X(notConfirmed, "permissions.notConfirmed")                                                              \
    X(notConfirmedCaption, "permissions.notConfirmedCaption")                                                \
    X(displayLocalNetworkCaption, "permissions.displayLocalNetworkCaption")                                  \
    X(displayNotConfirmedCaption, "permissions.displayNotConfirmedCaption")                                  \
    X(footer, "permissions.footer")                                                                          \
    X(linkLocal, "permissions.linkLocal")                                                                    \
    X(linkLocalCaption, "permissions.linkLocalCaption")                                                      \
    X(linkLocalReady, "permissions.linkLocalReady")                                                          \
    X(linkLocalNotReady, "permissions.linkLocalNotReady")                                                    \
    X(linkLocalRepairCaption, "permissions.linkLocalRepairCaption")                                          \
    X(linkLocalAdministratorCaption, "permissions.linkLocalAdministratorCaption")                            \
    X(linkLocalRestartCaption, "permissions.linkLocalRestartCaption")                                        \
    X(linkLocalRepairDidNotHelp, "permissions.linkLocalRepairDidNotHelp")                                    \
    X(ipv6Off, "permissions.ipv6Off")                                                                        \
    X(ipv6OffSeveral, "permissions.ipv6OffSeveral")                                                          \
    X(ipv6OffPreferences, "permissions.ipv6OffPreferences")                                                  \
    X(ipv6OffSeveralPreferences, "permissions.ipv6OffSeveralPreferences")                                    \
    X(ipv6OffRepair, "permissions.ipv6OffRepair")                                                            \
    X(ipv6OffSeveralRepair, "permissions.ipv6OffSeveralRepair")                                              \
    X(ipv6RepairDidNotHelp, "permissions.ipv6RepairDidNotHelp")                                              \
    X(ipv6RepairNotAuthorized, "permissions.ipv6RepairNotAuthorized")                                        \
    X(ipv6RepairNoAuthenticationAgent, "permissions.ipv6RepairNoAuthenticationAgent")                        \
    X(ipv6RepairFailed, "permissions.ipv6RepairFailed")                                                      \
    X(ipv6RepairDamaged, "permissions.ipv6RepairDamaged")                                                    \
    X(ipv6OffNoPrompt, "permissions.ipv6OffNoPrompt")                                                        \
    X(ipv6OffManaged, "permissions.ipv6OffManaged")                                                          \
    X(ipv6OffManagedSeveral, "permissions.ipv6OffManagedSeveral")                                            \
    X(ipv6OffNetworkd, "permissions.ipv6OffNetworkd")                                                        \
    X(ipv6OffNetworkdUnnamed, "permissions.ipv6OffNetworkdUnnamed")                                          \
    X(linkLocalRepair, "permissions.linkLocalRepair")                                                        \
    X(linkLocalRepairQuestion, "permissions.linkLocalRepairQuestion")                                        \
    X(linkLocalRepairWarning, "permissions.linkLocalRepairWarning")                                          \
    X(linkLocalRepairButton, "permissions.linkLocalRepairButton")                                            \
    X(linkLocalRepairPrompt, "permissions.linkLocalRepairPrompt")                                            \
    X(cameraCaption, "permissions.cameraCaption")                                                            \
    X(microphoneCaption, "permissions.microphoneCaption")                                                    \
    X(displayAccessibilityCaption, "permissions.displayAccessibilityCaption")                                \
    X(displayAccessibilityCaptionNoneAllowed, "permissions.displayAccessibilityCaptionNoneAllowed")          \
    X(desktopControlComputerCaption, "permissions.desktopControlComputerCaption")                            \
    X(cameraNotAllowed, "permissions.cameraNotAllowed")                                                      \
    X(cameraNotInVideoGroup, "permissions.cameraNotInVideoGroup")
OV_TEXT_KEYS(PermissionsWordingKey, OV_PERMISSIONS_WORDING_KEYS)
#undef OV_PERMISSIONS_WORDING_KEYS

namespace PermissionsWording {

namespace {
using Key = PermissionsWordingKey;
const TextCatalog& catalog() { return TextCatalog::own(); }
std::string text(Key key) { return catalog().string(key); }
std::string literal(std::string_view key) { return catalog().string(key); }
} // namespace

std::string accessibilityTitle() { return text(Key::accessibility); }
std::string accessibilityCaption() { return text(Key::accessibilityCaption); }
std::string displayAccessibilityCaption() { return text(Key::displayAccessibilityCaption); }
std::string displayAccessibilityCaptionNoneAllowed() { return text(Key::displayAccessibilityCaptionNoneAllowed); }
std::string desktopControlComputerCaption(const std::string& fingerprint) {
    return catalog().format(Key::desktopControlComputerCaption, fingerprint);
}
std::string toggleEntryNote() { return text(Key::toggleEntry); }
std::string notConfirmedTitle() { return text(Key::notConfirmed); }
std::string footer() { return text(Key::footer); }
std::string cameraTitle() { return literal("camera.tabTitle"); }
std::string cameraCaption() { return text(Key::cameraCaption); }
std::string microphoneTitle() { return literal("mobile.controls.microphone"); }
std::string microphoneCaption() { return text(Key::microphoneCaption); }
std::string noCamera() { return literal("permissions.noCamera"); }
std::string noMicrophone() { return literal("permissions.noMicrophone"); }
std::string cameraNotAllowed() { return text(Key::cameraNotAllowed); }
std::string cameraNotInVideoGroup(const std::string& accountName) {
    // Without a name the shell's own variable stands for it, so that the command still works as given.
    return catalog().format(Key::cameraNotInVideoGroup, accountName.empty() ? std::string("$USER") : accountName);
}
std::string desktopControlUnavailable() { return literal("permissions.desktopControlUnavailable"); }
std::string desktopInputGap(DesktopInputGap gap) {
    return literal(gap == DesktopInputGap::wayland ? "permissions.desktopControlWayland"
                                                   : "permissions.desktopControlNoXTest");
}
std::string linkLocalTitle() { return text(Key::linkLocal); }
std::string linkLocalReady() { return text(Key::linkLocalReady); }
std::string linkLocalNotReady() { return text(Key::linkLocalNotReady); }
std::string linkLocalRepairTitle() { return text(Key::linkLocalRepair); }
std::string linkLocalRepairQuestion() { return text(Key::linkLocalRepairQuestion); }
std::string linkLocalRepairWarning() { return text(Key::linkLocalRepairWarning); }
std::string linkLocalRepairButtonTitle() { return text(Key::linkLocalRepairButton); }
PrivilegedPrompt linkLocalRepairPrompt(const std::vector<std::string>& interfaces) {
    return PrivilegedPrompt{
        catalog().format(Key::linkLocalRepairPrompt, icutext::list(interfaces, catalog().presentationLocale()))};
}

std::string localNetworkCaption(LocalNetworkAccess access, Role role) {
    const bool display = role == Role::display;
    switch (access) {
    case LocalNetworkAccess::notRequired:
    case LocalNetworkAccess::allowed:
        return display ? text(Key::displayLocalNetworkCaption) : literal("onboarding.localNetworkCaption");
    case LocalNetworkAccess::undetermined:
        return text(display ? Key::displayNotConfirmedCaption : Key::notConfirmedCaption);
    case LocalNetworkAccess::denied: return literal("onboarding.localNetworkDenied");
    }
    return literal("onboarding.localNetworkDenied");
}

namespace {

/// What a repair that did not help left, and why.
std::string didNotHelpSentence(std::optional<LinkLocalRepairFailure> failure) {
    if (!failure) {
        return text(Key::ipv6RepairDidNotHelp);
    }
    switch (*failure) {
    case LinkLocalRepairFailure::notAuthorized: return text(Key::ipv6RepairNotAuthorized);
    case LinkLocalRepairFailure::noAuthenticationAgent: return text(Key::ipv6RepairNoAuthenticationAgent);
    case LinkLocalRepairFailure::damaged: return text(Key::ipv6RepairDamaged);
    case LinkLocalRepairFailure::cancelled:
    case LinkLocalRepairFailure::failed: break;
    }
    return text(Key::ipv6RepairFailed);
}

} // namespace

std::string linkLocalRepairCommand(const std::vector<std::string>& interfaces) {
    // The slash form of the keys keeps dots in an interface name apart from the keys' separators.
    std::string command = "sudo sysctl -w";
    for (const auto& interface : interfaces) {
        command += " net/ipv6/conf/" + interface + "/addr_gen_mode=0 net/ipv6/conf/" + interface + "/disable_ipv6=0";
    }
    return command;
}

std::string linkLocalCaption(const LinkLocalVerdict& verdict, bool canRepair, bool repairDidNotHelp,
                             SettingsAppStyle settingsApp, std::optional<LinkLocalRepairFailure> repairFailure,
                             bool canAskForAdministrator) {
    const auto* missing = std::get_if<LinkLocalVerdict::Missing>(&verdict.value);
    if (missing == nullptr) {
        return text(Key::linkLocalCaption);
    }
    if (const auto* off = std::get_if<LinkLocalCause::IPv6Off>(&missing->cause.value)) {
        const auto repairable = off->repairable();
        // Where the Repair button stands beside the caption, the caption names it, and says how
        // the last repair went when it did not help.
        const bool offersRepair = canRepair && canAskForAdministrator && !repairable.empty();
        std::vector<std::string> sentences;
        if (canRepair && !canAskForAdministrator && !repairable.empty()) {
            // No prompt to ask for the right: the caption names what an administrator runs instead.
            sentences.push_back(catalog().format(Key::ipv6OffNoPrompt,
                                                 icutext::list(repairable, catalog().presentationLocale()),
                                                 linkLocalRepairCommand(repairable)));
        }
        if (offersRepair && repairDidNotHelp) {
            sentences.push_back(didNotHelpSentence(repairFailure));
        }
        if (offersRepair) {
            sentences.push_back(catalog().format(repairable.size() >= 2 ? Key::ipv6OffSeveralRepair : Key::ipv6OffRepair,
                                                 icutext::list(repairable, catalog().presentationLocale())));
        }
        const bool named = canRepair && !canAskForAdministrator && !repairable.empty();
        if (off->managed.empty()) {
            if (!offersRepair && !named) {
                sentences.push_back(ipv6Off(off->services, settingsApp));
            }
            std::string caption;
            for (const auto& sentence : sentences) {
                caption += caption.empty() ? sentence : " " + sentence;
            }
            return caption;
        }
        // Each manager's links are turned on where that manager keeps them: NetworkManager's in the
        // network settings, systemd-networkd's in its configuration files.
        std::vector<std::string> byNetworkManager;
        for (const auto& service : off->managed) {
            if (std::none_of(off->networkd.begin(), off->networkd.end(),
                             [&service](const NetworkdService& kept) { return kept.service == service; })) {
                byNetworkManager.push_back(service);
            }
        }
        if (!offersRepair && !named && !repairable.empty()) {
            sentences.push_back(ipv6Off(repairable, settingsApp));
        }
        if (!byNetworkManager.empty()) {
            sentences.push_back(ipv6OffManaged(byNetworkManager));
        }
        for (const auto& kept : off->networkd) {
            sentences.push_back(kept.configuration.empty()
                                    ? catalog().format(Key::ipv6OffNetworkdUnnamed, kept.service)
                                    : catalog().format(Key::ipv6OffNetworkd, kept.service, kept.configuration));
        }
        std::string caption;
        for (const auto& sentence : sentences) {
            caption += caption.empty() ? sentence : " " + sentence;
        }
        return caption;
    }
    if (std::holds_alternative<LinkLocalCause::CgaBroken>(missing->cause.value)) {
        if (!canRepair) {
            return text(Key::linkLocalAdministratorCaption);
        }
        return text(repairDidNotHelp ? Key::linkLocalRepairDidNotHelp : Key::linkLocalRepairCaption);
    }
    return text(Key::linkLocalRestartCaption);
}

std::string ipv6Off(const std::vector<std::string>& services, SettingsAppStyle settingsApp) {
    const bool several = services.size() >= 2;
    const bool settings = settingsApp == SettingsAppStyle::systemSettings;
    const Key key = settings ? (several ? Key::ipv6OffSeveral : Key::ipv6Off)
                             : (several ? Key::ipv6OffSeveralPreferences : Key::ipv6OffPreferences);
    return catalog().format(key, icutext::list(services, catalog().presentationLocale()));
}

std::string ipv6OffManaged(const std::vector<std::string>& services) {
    return catalog().format(services.size() >= 2 ? Key::ipv6OffManagedSeveral : Key::ipv6OffManaged,
                            icutext::list(services, catalog().presentationLocale()));
}

std::vector<std::string_view> keys() { return TextCatalog::keys<Key>(); }

} // namespace PermissionsWording

} // namespace ov
