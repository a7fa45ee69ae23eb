#include "core/account/DisplayAccountFactsDescription.h"

#include "core/account/DisplayAccountNames.h"

namespace ov {
namespace facts_description {
namespace {

const char* yesNo(bool value) { return value ? "yes" : "no"; }

} // namespace
} // namespace facts_description

std::string logDescription(const DisplayAccountFacts& facts) {
    std::string account;
    switch (displayAccountOwnership(facts)) {
    case DisplayAccountOwnership::none: account = "none"; break;
    case DisplayAccountOwnership::ours: account = "ours"; break;
    case DisplayAccountOwnership::foreign: account = "not ours"; break;
    }
    if (facts.accountByName && !facts.accountByName->generatedUID) {
        account += " (account identifier unread)";
    }
    std::string record = "none";
    if (facts.record) {
        record = facts.record->account.generatedUID ? "with an account" : "without an account";
    }
    std::string autoLogin = "off";
    if (facts.autoLoginUser) {
        autoLogin = *facts.autoLoginUser == DisplayAccountNames::shortName ? "the Display account" : "another account";
    }
    const char* placement = facts.application.isInOwnFolder            ? "in its own folder"
                            : facts.application.isInInstalledPlace ? "installed for this user"
                                                                       : "elsewhere";
    const std::string items[] = {
        std::string("disk encryption ") + (facts.diskEncryptionOn ? (*facts.diskEncryptionOn ? "on" : "off") : "unread"),
        std::string("administrator ") + facts_description::yesNo(facts.currentUser.isAdministrator),
        std::string("automatic login barred by management ") + facts_description::yesNo(facts.autoLoginDisallowedByManagement),
        "account " + account,
        "same full name " + (facts.accountsWithFullName ? std::to_string(*facts.accountsWithFullName) : std::string("unread")),
        "record " + record,
        "automatic login " + autoLogin,
        std::string("automatic-login password file ") + (facts.kcpasswordExists ? "present" : "absent"),
        "restart after power failure " + std::string(toToken(facts.powerFailureRestart)),
        "firewall " + std::string(toToken(facts.firewall)),
        "screen sharing " + std::string(toToken(facts.screenSharing)),
        std::string("app ") + placement,
        "system " + facts.systemVersion.description() + " (" + facts.systemBuild.value_or("unknown build") + ")",
    };
    std::string line;
    for (const auto& item : items) {
        if (!line.empty()) {
            line += ", ";
        }
        line += item;
    }
    return line;
}

} // namespace ov
