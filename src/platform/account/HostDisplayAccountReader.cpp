#include "platform/account/HostDisplayAccountReader.h"

#include "core/account/DisplayAccountNames.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/account/DisplayAccountRecordFile.h"
#include "platform/commands/AccountGroups.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace ov {
namespace host_reader {
namespace {

/// The value of `key` in `section` of a key file; a later section of the same name adds to an
/// earlier one and a later key wins.
std::optional<std::string> keyFileValue(const std::string& text, std::string_view section, std::string_view key) {
    std::optional<std::string> value;
    std::string current;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.starts_with("[") && line.ends_with("]")) {
            current = line.substr(1, line.size() - 2);
        } else if (current == section && line.starts_with(std::string(key) + "=")) {
            value = line.substr(key.size() + 1);
        }
    }
    return value;
}

/// The first field of a user-information field: the full name.
std::string fullNameOf(const std::string& information) { return information.substr(0, information.find(',')); }

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || text.empty()) {
        return std::nullopt;
    }
    (void)end;
    return value;
}

} // namespace
} // namespace host_reader


HostDisplayAccountReader::Environment HostDisplayAccountReader::Environment::live() {
    using namespace host_reader;
    Environment environment;
    environment.contents = [](const std::filesystem::path& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    environment.exists = [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
    };
    environment.record = [] { return readDisplayAccountRecord(std::string(DisplayAccountPaths::recordPath)); };
    environment.account = [](const std::string& name) -> std::optional<Account> {
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
            return std::nullopt;
        }
        return Account{static_cast<std::int64_t>(found->pw_uid), found->pw_gecos != nullptr ? found->pw_gecos : ""};
    };
    environment.informationOfAllAccounts = [] {
        std::vector<std::string> all;
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        ::setpwent();
        while (::getpwent_r(&entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
            all.emplace_back(found->pw_gecos != nullptr ? found->pw_gecos : "");
        }
        ::endpwent();
        return all;
    };
    environment.programFolder = [] {
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path() : executable.parent_path();
    };
    environment.owner = [](const std::filesystem::path& path) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            return std::nullopt;
        }
        return std::pair<std::int64_t, std::int64_t>{status.st_uid, status.st_gid};
    };
    environment.release = []() -> std::optional<std::string> {
        struct utsname name {};
        if (::uname(&name) != 0) {
            return std::nullopt;
        }
        return std::string(name.release);
    };
    environment.currentUser = [] {
        CurrentUserFacts facts;
        facts.uid = static_cast<std::int64_t>(::getuid());
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_name != nullptr) {
            facts.shortName = found->pw_name;
            facts.isAdministrator = AccountGroups::isAdministrator(facts.shortName, found->pw_gid).value_or(false);
        }
        return facts;
    };
    return environment;
}

HostDisplayAccountReader::HostDisplayAccountReader(Environment environment) : environment_(std::move(environment)) {}

asio::awaitable<DisplayAccountRecordReading> HostDisplayAccountReader::record() { co_return environment_.record(); }

asio::awaitable<CurrentUserFacts> HostDisplayAccountReader::currentUser() { co_return environment_.currentUser(); }

asio::awaitable<DisplayAccountFacts> HostDisplayAccountReader::facts() { co_return factsNow(); }

std::optional<std::string> HostDisplayAccountReader::autoLoginUser() const {
    using namespace host_reader;
    std::optional<std::string> user;
    if (const auto main = environment_.contents("/etc/lightdm/lightdm.conf")) {
        if (auto named = keyFileValue(*main, "Seat:*", "autologin-user"); named && !named->empty()) {
            user = named;
        }
    }
    if (const auto dropIn = environment_.contents(std::string(DisplayAccountPaths::lightdmDropIn))) {
        if (auto named = keyFileValue(*dropIn, "Seat:*", "autologin-user"); named && !named->empty()) {
            user = named;
        }
    }
    if (const auto gdm = environment_.contents(std::string(DisplayAccountPaths::gdmConfig))) {
        const auto enabled = keyFileValue(*gdm, "daemon", "AutomaticLoginEnable");
        const auto named = keyFileValue(*gdm, "daemon", "AutomaticLogin");
        if (enabled && (*enabled == "true" || *enabled == "True" || *enabled == "1") && named && !named->empty()) {
            user = named;
        }
    }
    return user;
}

DisplayAccountFacts HostDisplayAccountReader::factsNow() const {
    using namespace host_reader;
    DisplayAccountFacts facts;
    const auto reading = environment_.record();
    facts.record = reading.record;
    facts.recordProblem = reading.problem;

    // The program can serve another account only from a place every account may run it from: the
    // system's own folders. A copy in someone's home folder has to be installed first.
    const auto folder = environment_.programFolder();
    const auto folderText = folder.string();
    facts.application.path = folderText;
    const bool systemWide = folderText.starts_with("/usr/") || folderText.starts_with("/opt/");
    facts.application.isInInstalledPlace = systemWide;
    facts.application.isInOwnFolder = systemWide;
    const auto user = environment_.currentUser();
    if (const auto owner = environment_.owner(folder)) {
        facts.application.ownerUID = owner->first;
        facts.application.groupID = owner->second;
    } else {
        facts.application.ownerUID = user.uid;
    }

    if (const auto release = environment_.release()) {
        facts.systemBuild = release;
        std::int64_t parts[3] = {0, 0, 0};
        std::size_t at = 0;
        for (int i = 0; i < 3 && at < release->size(); ++i) {
            const auto end = release->find_first_not_of("0123456789", at);
            const auto piece = release->substr(at, end == std::string::npos ? std::string::npos : end - at);
            parts[i] = number(piece).value_or(0);
            if (end == std::string::npos || (*release)[end] != '.') {
                break;
            }
            at = end + 1;
        }
        facts.systemVersion = SystemVersion{parts[0], parts[1], parts[2]};
    }

    facts.diskEncryptionOn = false;
    facts.autoLoginDisallowedByManagement = false;
    if (const auto account = environment_.account(std::string(DisplayAccountNames::shortName))) {
        const auto mark = account->information.substr(account->information.rfind(',') + 1);
        // An account without the set-up's mark is known not to be ours: the nil identifier
        // matches no record.
        facts.accountByName = ExistingAccount{account->uid, Uuid::fromString(mark).value_or(Uuid{})};
    }
    std::int64_t sameFullName = 0;
    for (const auto& information : environment_.informationOfAllAccounts()) {
        if (fullNameOf(information) == DisplayAccountNames::fullName) {
            ++sameFullName;
        }
    }
    facts.accountsWithFullName = sameFullName;
    facts.autoLoginUser = autoLoginUser();
    facts.kcpasswordExists = false;
    facts.powerFailureRestart = PowerFailureRestart::unsupported;
    facts.bluetoothKeyboard = BluetoothKeyValue::value(false);
    facts.bluetoothPointing = BluetoothKeyValue::value(false);
    facts.firewall = FirewallFacts::off;
    facts.screenSharing = ScreenSharingAccess::off;
    if (facts.record) {
        const auto& original = facts.record->previous.application.originalPath;
        facts.originalApplicationPathTaken = original != facts.application.path && environment_.exists(original);
    }
    facts.currentUser = user;
    return facts;
}

} // namespace ov
