#pragma once

#include "core/account/AccountValues.h"
#include "core/account/DisplayAccountPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// The administrator batches of the Display account on this machine, built as pure text from a
/// plan (see `AdministratorScript` for the shared header, quoting and markers):
/// - the set-up batch makes the account (`useradd`; its password reaches `chpasswd` on standard
///   input only), marks it with a fresh identifier in its user-information field so that an undo
///   never deletes an account it did not make, fills its home folder (autostart entry, key file,
///   first-login mark), joins it and the account that set it up to the sharing group, turns on the
///   display manager's automatic login (LightDM's drop-in, GDM's configuration) and checks it;
/// - the restore function (steps R0 to R8) undoes those changes: for a stop, to clear an earlier
///   account before a new set-up, and to roll back a set-up that failed part-way, after which the
///   machine's /etc and /home hold what they held before.
/// Steps keep their numbers whether present or not, so progress reports map to the changes made.
/// Facilities this machine lacks (start after a power cut, the Bluetooth assistants, an
/// application firewall) are not changed; a plan that asks for them gets a warning line.
struct DisplayAccountScript {
    struct SetUpInputs {
        DisplayAccountSetUp setUp;
        DisplayAccountPassword password;
        std::string bundleIdentifier;
        /// The executable's file name inside the application folder.
        std::string executableName;
        std::optional<std::string> picture;
        std::optional<std::string> progressFile;
        /// The account that sets the Display account up; it joins the sharing group.
        std::optional<AccountShortName> sharingAccount;
    };

    enum class RestoreMode { stop, restoreOld, rollback };

    /// Throws `AdministratorScript::Failure` for a path that fails the check, a bundle identifier
    /// that is no agent label, an executable name that is empty or holds "/", or a record or entry
    /// that cannot be written.
    static std::string setUp(const SetUpInputs& inputs);
    static std::string stop(const DisplayAccountRestore& restore);
    static std::vector<std::string> restoreFunction(const std::string& name, const DisplayAccountRestore& restore,
                                                    RestoreMode mode);
};

} // namespace ov
