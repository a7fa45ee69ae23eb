#include "platform/account/DisplayAccountScript.h"

#include "core/account/DisplayAccountNames.h"
#include "platform/account/DisplayAccountFiles.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/commands/AdministratorScript.h"

#include <array>

namespace ov {
namespace display_account_script {
namespace {

using Script = AdministratorScript;
using Tool = AdministratorScript::Tool;
using Lines = std::vector<std::string>;

std::string at(Tool tool) { return std::string(Script::path(tool)); }
std::string q(std::string_view value) { return Script::quoted(value); }
std::string shortName() { return q(DisplayAccountNames::shortName); }
std::string owner() { return q(std::string(DisplayAccountNames::shortName) + ":" + std::string(DisplayAccountNames::shortName)); }
std::string inHome(std::string_view path) { return "\"$H\"" + q("/" + std::string(path)); }

std::string agentPath(const std::string& bundleIdentifier) {
    return inHome(std::string(DisplayAccountPaths::autostartFolderInHome) + "/" +
                  DisplayAccountAgent::label(bundleIdentifier) + ".desktop");
}

/// The shell pattern of a UUID's text: 8, 4, 4, 4 and 12 characters between hyphens. (Built, not
/// written out: runs of question marks in a literal read as trigraphs.)
std::string uuidPattern() {
    return std::string(8, '?') + "-" + std::string(4, '?') + "-" + std::string(4, '?') + "-" + std::string(4, '?') + "-" +
           std::string(12, '?');
}

/// A `write` line that appends to its destination instead of replacing it.
std::string appending(std::string line, const std::string& destination) {
    line.insert(line.size() - destination.size(), ">");
    return line;
}

void append(Lines& lines, const Lines& more) { lines.insert(lines.end(), more.begin(), more.end()); }

/// A line for a change this machine cannot make: the batch says so and goes on.
std::string notAvailable(std::string_view what) { return "echo " + q("OVWARN:" + std::string(what) + " is not available on this machine"); }

/// The record with the account's user id and identifier put in by the batch: the property list
/// cut where they go, joined with "$U" and "$G" (both checked before this line runs).
std::string recordWithAccountLine(DisplayAccountRecord record, const std::string& destination) {
    constexpr std::int64_t uidMark = 987654321012345;
    const auto guidMark = *Uuid::fromString("0D15EA5E-0000-4000-8000-00000000C0DE");
    record.account.uid = uidMark;
    record.account.generatedUID = guidMark;
    const auto text = record.propertyList();
    if (!text) {
        throw Script::Failure(destination);
    }
    const auto uidAt = text->find(std::to_string(uidMark));
    const auto guidAt = text->find(guidMark.uuidString());
    if (uidAt == std::string::npos || guidAt == std::string::npos || guidAt < uidAt) {
        throw Script::Failure(destination);
    }
    const auto uidEnd = uidAt + std::to_string(uidMark).size();
    const auto guidEnd = guidAt + guidMark.uuidString().size();
    return "printf '%s' " + q(text->substr(0, uidAt)) + " \"$U\" " + q(text->substr(uidEnd, guidAt - uidEnd)) + " \"$G\" " +
           q(text->substr(guidEnd)) + " >" + destination;
}

using RestoreMode = DisplayAccountScript::RestoreMode;

/// Step R0: whether the account of that name is the one the set-up made (its identifier decides).
Lines ownershipStep(const DisplayAccountRestore& restore, RestoreMode mode) {
    const auto user = shortName();
    const auto test = at(Tool::test);
    std::string expected = "\"$G\"";
    if (mode != RestoreMode::rollback && restore.record.account.generatedUID) {
        expected = q(restore.record.account.generatedUID->uuidString());
    }
    Lines lines{
        "step R0",
        "OURS=0",
        "D=$(" + at(Tool::getent) + " passwd " + user + " | " + at(Tool::cut) + " -d: -f5)",
        "D=${D##*,}",
        "if " + test + " -n " + expected + " && " + test + " \"$D\" = " + expected + "; then OURS=1; fi",
        "U=$(" + at(Tool::id) + " -u " + user + " 2>/dev/null)",
        "case \"$U\" in ''|*[!0-9]*) U='' ;; esac",
    };
    if (mode == RestoreMode::rollback) {
        lines.push_back("if " + test + " \"$OURS\" = 0 && " + test + " -n \"$U\"; then KEPT_ACCOUNT=1; partly; fi");
    }
    return lines;
}

/// Step R1: the account's session ends, its processes given 20 s before they are killed.
Lines logOutStep() {
    const auto test = at(Tool::test);
    return {
        "step R1",
        "if " + test + " \"$OURS\" = 1 && " + test + " -n \"$U\" && " + test + " \"$U\" -ge 1000; then",
        "    " + at(Tool::loginctl) + " terminate-user \"$U\" >/dev/null 2>&1",
        "    N=0",
        "    while " + at(Tool::pgrep) + " -U \"$U\" >/dev/null 2>&1 && " + test + " \"$N\" -lt 20; do " +
            at(Tool::sleep) + " 1; N=$((N + 1)); done",
        "    if " + at(Tool::pgrep) + " -U \"$U\" >/dev/null 2>&1; then " + at(Tool::pkill) + " -9 -U \"$U\" >/dev/null 2>&1; " +
            at(Tool::sleep) + " 1; fi",
        "fi",
    };
}

/// Step R2: the display managers' automatic login as it was before the set-up. Undoing an earlier
/// set-up, GDM's file is put back only while its automatic login still names the account, looked at
/// as the batch runs: a file an administrator changed since that set-up (or since the stop was
/// planned) is theirs now, and only the set-up's saved copy goes. A rollback puts back what its
/// own batch changed moments before, half-written or not.
Lines autoLoginRestoreStep(RestoreMode mode) {
    const auto test = at(Tool::test);
    const auto dropIn = q(DisplayAccountPaths::lightdmDropIn);
    const auto config = q(DisplayAccountPaths::gdmConfig);
    const auto previous = q(DisplayAccountPaths::gdmPrevious);
    const auto absent = q(DisplayAccountPaths::gdmAbsent);
    const auto made = q(DisplayAccountPaths::lightdmFolderMade);
    const auto ours = at(Tool::grep) + " -qx " + q("AutomaticLogin=" + std::string(DisplayAccountNames::shortName)) + " " +
                      config + " 2>/dev/null";
    Lines lines{
        "step R2",
        at(Tool::rm) + " -f " + dropIn,
        "if " + test + " -f " + made + "; then " + at(Tool::rmdir) + " " + q(DisplayAccountPaths::lightdmFolder) +
            " >/dev/null 2>&1; " + at(Tool::rm) + " -f " + made + "; fi",
    };
    if (mode != RestoreMode::rollback) {
        append(lines, {
            "if ! " + ours + "; then",
            "    " + at(Tool::rm) + " -f " + previous + " " + absent,
            "elif " + test + " -f " + previous + "; then",
        });
    } else {
        lines.push_back("if " + test + " -f " + previous + "; then");
    }
    append(lines, {
        "    " + at(Tool::mv) + " -f " + previous + " " + config + " || partly",
        "elif " + test + " -f " + absent + "; then",
        "    " + at(Tool::rm) + " -f " + config + " " + absent,
        "fi",
        "if " + test + " -e " + dropIn + "; then partly; fi",
    });
    return lines;
}

/// Step R3: the account goes with its home, when it is the set-up's own.
Lines accountRemovalStep() {
    const auto user = shortName();
    const auto test = at(Tool::test);
    return {
        "step R3",
        "if " + test + " \"$OURS\" = 1; then",
        "    " + at(Tool::userdel) + " --remove " + user + " >/dev/null 2>&1",
        "    if " + at(Tool::getent) + " passwd " + user + " >/dev/null 2>&1; then KEPT_ACCOUNT=1; partly; fi",
        "fi",
    };
}

/// Step R7: the program back in its own folder and to its owner, when the set-up moved it.
Lines applicationReturnStep(const DisplayAccountRestore& restore) {
    const auto test = at(Tool::test);
    Lines lines{"step R7"};
    if (const auto* back = std::get_if<ApplicationReturn::MoveBack>(&restore.application.value)) {
        const auto from = Script::checkedPath(back->from);
        const auto to = Script::checkedPath(back->to);
        const auto ownerIDs = std::to_string(restore.record.previous.application.ownerUID) + ":" +
                              std::to_string(restore.record.previous.application.groupID);
        append(lines, {
            "APP=" + from,
            "if " + test + " -d " + from + " && " + test + " ! -e " + to + "; then",
            "    " + Script::bestEffort(at(Tool::mv) + " " + from + " " + to + " && APP=" + to,
                                        "the program stays in its own folder in /opt"),
            "fi",
            "if " + test + " -d \"$APP\"; then " +
                Script::bestEffort(at(Tool::chown) + " -R " + ownerIDs + " \"$APP\"",
                                   "the program was not given back to its owner in full") +
                "; fi",
        });
    }
    // A program left in place was never given to the account, so it has nothing to get back.
    lines.push_back(at(Tool::rmdir) + " " + q(DisplayAccountPaths::applicationsFolder) + " >/dev/null 2>&1");
    return lines;
}

/// Step R8: the record, the shared folder and group go once everything else was given back.
Lines recordRemovalStep(RestoreMode mode) {
    const auto test = at(Tool::test);
    const auto groupdel = at(Tool::groupdel) + " " + q(DisplayAccountPaths::sharedGroup) + " >/dev/null 2>&1";
    return {
        "step R8",
        "if " + test + " \"$PARTLY\" = 0; then",
        "    " + at(Tool::rm) + " -f " + q(DisplayAccountPaths::recordPath),
        "    " + at(Tool::rm) + " -rf " + q(DisplayAccountPaths::sharedFolder),
        mode == RestoreMode::rollback ? "    if " + test + " \"$NEW_GROUP\" = 1; then " + groupdel + "; fi"
                                      : "    " + groupdel,
        "    " + at(Tool::rmdir) + " " + q(DisplayAccountPaths::stateFolder) + " >/dev/null 2>&1",
        "fi",
    };
}

Lines restoreBody(const DisplayAccountRestore& restore, RestoreMode mode) {
    Lines body = ownershipStep(restore, mode);
    if (restore.logsOutFirst) {
        append(body, logOutStep());
    }
    if (restore.restoresAutoLogin) {
        append(body, autoLoginRestoreStep(mode));
    }
    if (restore.deletesAccount) {
        append(body, accountRemovalStep());
    }
    if (mode != RestoreMode::restoreOld) {
        append(body, applicationReturnStep(restore));
        if (restore.removesRecord) {
            append(body, recordRemovalStep(mode));
        }
    }
    return body;
}


/// The set-up's own functions: `fail` (what a failed step undoes: the whole set-up once it is
/// recorded) and `verify` (automatic login is on when every display manager present names the
/// account, and one is).
Lines setUpFunctions() {
    const auto test = at(Tool::test);
    Lines lines{
        "fail() {",
        "    S=$?",
        "    echo \"OVFAILED:$STEP $S $(($(/bin/date +%s) - T0))\"",
        "    if " + test + " \"$RECORDED\" = 1; then",
        "        PARTLY=0",
        "        rollback",
        "        if " + test + " \"$PARTLY\" = 1; then end_partly; fi",
        "    elif " + test + " \"$CHANGED\" = 1; then",
        "        end_partly",
        "    fi",
        "    echo \"OVFAIL:$1\"",
        "    exit 0",
        "}",
    };
    const auto dm = [&](std::string_view folder, std::string_view file, std::string_view line) {
        return "    if " + test + " -d " + q(folder) + "; then " + at(Tool::grep) + " -qx " + q(line) + " " + q(file) +
               " || return 1; V=1; fi";
    };
    const std::string account(DisplayAccountNames::shortName);
    append(lines, {
        "verify() {",
        "    V=0",
        dm(DisplayAccountPaths::lightdmFolder, DisplayAccountPaths::lightdmDropIn, "autologin-user=" + account),
        dm(DisplayAccountPaths::gdmFolder, DisplayAccountPaths::gdmConfig, "AutomaticLogin=" + account),
        "    " + test + " \"$V\" = 1",
        "}",
    });
    return lines;
}

/// Step 2: the record of what the set-up changes, written before anything is changed.
Lines recordStep(const DisplayAccountSetUp& plan) {
    const auto test = at(Tool::test);
    const auto stateFolder = q(DisplayAccountPaths::stateFolder);
    const auto record = q(DisplayAccountPaths::recordPath);
    return {
        "step 2",
        "if " + at(Tool::id) + " -u " + shortName() + " >/dev/null 2>&1; then fail undone; fi",
        at(Tool::mkdir) + " -p " + stateFolder + " || fail undone",
        "{ " + at(Tool::chown) + " root:root " + stateFolder + " && " + at(Tool::chmod) + " 755 " + stateFolder + "; } || fail undone",
        "RECORDED=1",
        Script::write(plan.record.propertyList(), record) + " || fail undone",
        "{ " + at(Tool::chown) + " root:root " + record + " && " + at(Tool::chmod) + " 644 " + record + "; } || fail undone",
    };
}

/// Step 4: the account, marked with a fresh identifier, its password, and the sharing group.
Lines accountStep(const DisplayAccountScript::SetUpInputs& inputs) {
    const auto test = at(Tool::test);
    const auto user = shortName();
    const auto group = q(DisplayAccountPaths::sharedGroup);
    const auto record = q(DisplayAccountPaths::recordPath);
    const std::string account(DisplayAccountNames::shortName);
    const std::string fullName(DisplayAccountNames::fullName);
    Lines lines{
        "step 4",
        "if ! " + at(Tool::getent) + " group " + group + " >/dev/null 2>&1; then " + at(Tool::groupadd) + " --system " +
            group + " || fail undone; NEW_GROUP=1; fi",
        "G=$(" + at(Tool::tr) + " a-f A-F </proc/sys/kernel/random/uuid 2>/dev/null)",
        "case \"$G\" in " + uuidPattern() + ") ;; *) G=''; fail undone ;; esac",
        at(Tool::useradd) + " --create-home --user-group --shell /bin/bash --groups " + group + " --comment " +
            q(fullName + ",,,,") + "\"$G\" " + user + " </dev/null >/dev/null || fail undone",
    };
    if (inputs.password.text().empty()) {
        // An account without a password is one nobody can log in to by hand.
        lines.push_back(at(Tool::usermod) + " --lock " + user + " >/dev/null || fail undone");
    } else {
        lines.push_back("printf '%s\\n' " + q(account + ":" + inputs.password.text()) + " | " + at(Tool::chpasswd) +
                        " || fail undone");
    }
    append(lines, {
        "U=$(" + at(Tool::id) + " -u " + user + " 2>/dev/null)",
        "case \"$U\" in ''|*[!0-9]*) fail undone ;; esac",
        "D=$(" + at(Tool::getent) + " passwd " + user + " | " + at(Tool::cut) + " -d: -f5)",
        "if " + test + " \"${D##*,}\" != \"$G\"; then fail undone; fi",
        recordWithAccountLine(inputs.setUp.record, record) + " || fail undone",
    });
    if (inputs.sharingAccount) {
        lines.push_back(at(Tool::usermod) + " --append --groups " + group + " " + q(inputs.sharingAccount->name()) +
                        " || fail undone");
    }
    const auto shared = q(DisplayAccountPaths::sharedFolder);
    lines.push_back("{ " + at(Tool::mkdir) + " -p " + shared + " && " + at(Tool::chown) + " root:" + group + " " + shared +
                    " && " + at(Tool::chmod) + " 1770 " + shared + "; } || fail undone");
    return lines;
}

/// Steps 5 and 6: the account's home, with the program started at its log-in, its key, the
/// first-login mark and its picture.
Lines homeSteps(const DisplayAccountScript::SetUpInputs& inputs) {
    const auto test = at(Tool::test);
    const auto label = AgentLabel::make(DisplayAccountAgent::label(inputs.bundleIdentifier));
    if (!label || inputs.bundleIdentifier.empty() || inputs.executableName.empty() ||
        inputs.executableName.find('/') != std::string::npos) {
        throw Script::Failure(inputs.bundleIdentifier);
    }
    const auto& destination = inputs.setUp.application.destination();
    const std::string executable = destination + "/" + inputs.executableName;
    (void)Script::checkedPath(executable);

    Lines lines{
        "step 5",
        "H=$(" + at(Tool::getent) + " passwd " + shortName() + " | " + at(Tool::cut) + " -d: -f6)",
        "case \"$H\" in /?*) ;; *) fail undone ;; esac",
        test + " -d \"$H\" || fail undone",
    };
    const auto agent = agentPath(inputs.bundleIdentifier);
    const auto key = inHome(DisplayAccountPaths::keyFileInHome);
    const auto mark = inHome(DisplayAccountPaths::initialSetupMarkInHome);
    const auto autostart = inHome(DisplayAccountPaths::autostartFolderInHome);
    const auto support = inHome(DisplayAccountPaths::supportFolderInHome);
    append(lines, {
        "step 6",
        at(Tool::mkdir) + " -p " + autostart + " " + support + " || fail undone",
        Script::write(DisplayAccountAutostartEntry{*label, executable}.text(), agent) + " || fail undone",
        // Owner-only from its creation, not narrowed after: under the batch's umask the key would be
        // readable by everyone until its chmod.
        "( umask 077 && " + Script::write(inputs.password.text(), key) + " ) || fail undone",
        at(Tool::chown) + " " + owner() + " " + inHome(".config") + " " + autostart + " " + inHome(".local") + " " +
            inHome(".local/share") + " " + support + " " + agent + " " + key + " || fail undone",
        "{ " + at(Tool::chmod) + " 644 " + agent + " && " + at(Tool::chmod) + " 600 " + key + "; } || fail undone",
        Script::bestEffort("{ " + Script::write(std::string("yes"), mark) + " && " + at(Tool::chown) + " " + owner() + " " +
                               mark + "; }",
                           "the first-login mark was not written, so the first log-in may show its assistant",
                           {at(Tool::rm) + " -f " + mark}),
    });
    if (inputs.picture) {
        const auto picture = Script::checkedPath(*inputs.picture);
        const auto face = inHome(".face");
        lines.push_back(Script::bestEffort("{ " + test + " -r " + picture + " && " + at(Tool::cp) + " " + picture + " " + face +
                                               " && " + at(Tool::chown) + " " + owner() + " " + face + "; }",
                                           "the account picture was not set", {at(Tool::rm) + " -f " + face}));
    }
    return lines;
}

/// Step 7: automatic login into the account, by every display manager present, then verified.
Lines autoLoginStep() {
    const auto test = at(Tool::test);
    const std::string account(DisplayAccountNames::shortName);
    const auto dropIn = q(DisplayAccountPaths::lightdmDropIn);
    const auto lightdmFolder = q(DisplayAccountPaths::lightdmFolder);
    const auto config = q(DisplayAccountPaths::gdmConfig);
    const auto previous = q(DisplayAccountPaths::gdmPrevious);
    const auto absent = q(DisplayAccountPaths::gdmAbsent);
    return {
        "step 7",
        "if " + test + " -d /etc/lightdm; then",
        "    if ! " + test + " -d " + lightdmFolder + "; then { " + at(Tool::mkdir) + " " + lightdmFolder +
            " && printf '' >" + q(DisplayAccountPaths::lightdmFolderMade) + "; } || fail autologin; fi",
        "    " + Script::write(lightdmAutologinDropIn(account), dropIn) + " || fail autologin",
        "fi",
        "if " + test + " -d " + q(DisplayAccountPaths::gdmFolder) + "; then",
        "    if " + test + " -f " + config + "; then",
        "        " + test + " -e " + previous + " || " + at(Tool::cp) + " -p " + config + " " + previous + " || fail autologin",
        "    else",
        "        printf '' >" + absent + " || fail autologin",
        "    fi",
        "    " + appending(Script::write(gdmAutologinSection(account), config), config) + " || fail autologin",
        "fi",
        "verify || fail autologin",
    };
}

/// Step 10: the program moved where the account can run and update it, when the plan moves it.
Lines applicationStep(const DisplayAccountSetUp& plan) {
    Lines lines{"step 10"};
    if (const auto* move = std::get_if<ApplicationRelocation::Move>(&plan.application.value)) {
        const auto apps = q(DisplayAccountPaths::applicationsFolder);
        const auto from = Script::checkedPath(move->from);
        const auto to = Script::checkedPath(move->to);
        append(lines, {
            at(Tool::mkdir) + " -p " + apps + " || fail undone",
            "if " + at(Tool::test) + " -e " + to + "; then fail undone; fi",
            at(Tool::mv) + " " + from + " " + to + " || fail undone",
            Script::bestEffort(at(Tool::chown) + " " + owner() + " " + apps + " && " + at(Tool::chmod) + " 755 " + apps +
                                   " && " + at(Tool::chown) + " -R " + owner() + " " + to,
                               "the program keeps its owner, so it cannot update itself in the Orvane account"),
        });
    }
    return lines;
}

} // namespace
} // namespace display_account_script


std::vector<std::string> DisplayAccountScript::restoreFunction(const std::string& name, const DisplayAccountRestore& restore,
                                                               RestoreMode mode) {
    using namespace display_account_script;
    Lines lines{name + "() {"};
    append(lines, Script::indented(restoreBody(restore, mode)));
    lines.push_back("}");
    return lines;
}

std::string DisplayAccountScript::stop(const DisplayAccountRestore& restore) {
    using namespace display_account_script;
    auto lines = Script::header();
    append(lines, restoreFunction("restore", restore, RestoreMode::stop));
    append(lines, {"restore", "if " + at(Tool::test) + " \"$PARTLY\" = 1; then end_partly; fi", Script::doneLine()});
    return Script::joined(lines);
}

std::string DisplayAccountScript::setUp(const SetUpInputs& inputs) {
    using namespace display_account_script;
    const auto& plan = inputs.setUp;
    const auto test = at(Tool::test);

    std::optional<std::string> progress;
    if (inputs.progressFile) {
        progress = Script::checkedPath(*inputs.progressFile);
    }
    Lines lines = Script::header(progress);
    append(lines, {"RECORDED=0", "CHANGED=0", "NEW_GROUP=0"});
    if (plan.replacing) {
        append(lines, restoreFunction("restore_old", *plan.replacing, RestoreMode::restoreOld));
    }
    append(lines, restoreFunction("rollback", DisplayAccountPlan::rollback(plan), RestoreMode::rollback));
    append(lines, setUpFunctions());

    // Nothing on this machine's disks keeps an automatic login from starting a session.
    lines.push_back("step 0");
    if (plan.replacing) {
        append(lines, {"step 1", "restore_old", "if " + test + " \"$PARTLY\" = 1; then end_partly; fi", "CHANGED=1"});
    }
    append(lines, recordStep(plan));
    append(lines, accountStep(inputs));
    append(lines, homeSteps(inputs));
    append(lines, autoLoginStep());
    if (plan.turnsOnPowerFailureRestart) {
        append(lines, {"step 8", notAvailable("start after a power cut")});
    }
    if (!plan.bluetoothTurnedOff.empty()) {
        append(lines, {"step 9", notAvailable("turning off the Bluetooth setup at startup")});
    }
    append(lines, applicationStep(plan));
    if (plan.allowsFirewall) {
        append(lines, {"step 11", notAvailable("a firewall allowance for one program")});
    }
    lines.push_back("step 12");
    if (plan.restarts) {
        lines.push_back("( " + at(Tool::sleep) + " 2; " + at(Tool::systemctl) + " reboot ) >/dev/null 2>&1 &");
    }
    lines.push_back(Script::doneLine());
    return Script::joined(lines);
}

} // namespace ov
