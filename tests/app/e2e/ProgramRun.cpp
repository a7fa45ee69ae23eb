/*
 * Prepares one program run inside a folder, spawns it, and finds out what it did by reading its
 * log back as text. The constructor empties the folder, so profiles are written after construction
 * and before `start`. The setters only store values; `start` turns them into one argument list and
 * one environment, then spawns the child that the process accessors dereference. The specialised
 * profile writers first write the plain returning profile, then read it back and add approval
 * keys.
 */
#include "app/e2e/ProgramRun.h"

#include "core/settings/ApplicationState.h"
#include "discovery/integration/support/AvahiTools.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "wire/text/Base64.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ov::e2e {

ProgramRun::ProgramRun(std::filesystem::path folder, std::string executable, std::string busAddress)
    : folder_(std::move(folder)), executable_(std::move(executable)), busAddress_(std::move(busAddress)) {
    // Constructing a second run on the same folder erases the first one's settings, state and
    // logs.
    std::filesystem::remove_all(folder_);
    // Also creates `folder_` itself. The mode is set separately because directory creation follows
    // the umask, while an XDG runtime directory must be accessible to its owner alone.
    std::filesystem::create_directories(folder_ / "runtime");
    ::chmod((folder_ / "runtime").c_str(), 0700);
}

void ProgramRun::setEnvironment(std::string name, std::string value) {
    // A later value replaces an earlier one (a folder of its own given after `sharesFoldersOf`).
    std::erase_if(environment_, [&name](const auto& variable) { return variable.first == name; });
    // Moving `name` has to come after the erase, whose predicate reads it by reference.
    environment_.emplace_back(std::move(name), std::move(value));
}

// Copies the paths as they are now, so `first` need not outlive this run. Only the environment
// changes: `log()` and the profile writers still use this run's own `folder_`.
void ProgramRun::sharesFoldersOf(const ProgramRun& first) {
    // These subfolder names must stay equal to the ones `start` uses, or the two runs would not
    // meet in the same folders.
    for (const auto& [name, below] : {std::pair{"XDG_RUNTIME_DIR", "runtime"}, std::pair{"XDG_STATE_HOME", "state"},
                                      std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"}}) {
        setEnvironment(name, (first.folder() / below).string());
    }
}

void ProgramRun::start() {
    sandbox::SpawnOptions options;
    options.arguments = {executable_};
    // A debugger or checker to run the program under, for a person chasing a fault.
    if (const char* wrapper = std::getenv("ORVANE_E2E_WRAPPER"); wrapper != nullptr && wrapper[0] != '\0') {
        std::vector<std::string> words;
        std::istringstream split(wrapper);
        // Splits on whitespace only, so quotes do not group words. A wrapper of `gdb --args`
        // yields `gdb`, `--args`, the executable, then `arguments_`.
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        options.arguments.insert(options.arguments.begin(), words.begin(), words.end());
    }
    options.arguments.insert(options.arguments.end(), arguments_.begin(), arguments_.end());
    // The platform and display entries must stay first and second, because the X display branch
    // below overwrites them by index.
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"DISPLAY", ""},
                           {"WAYLAND_DISPLAY", ""},
                           // The desktop the tests start the program on is an X server, whatever runs the tests.
                           {"XDG_SESSION_TYPE", ""},
                           {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                           {"XDG_DATA_HOME", (folder_ / "data").string()},
                           {"XDG_STATE_HOME", (folder_ / "state").string()},
                           {"XDG_RUNTIME_DIR", (folder_ / "runtime").string()},
                           {"DBUS_SYSTEM_BUS_ADDRESS", busAddress_}};
    if (!display_.empty()) {
        options.environment[0] = {"QT_QPA_PLATFORM", "xcb"};
        options.environment[1] = {"DISPLAY", display_};
        options.environment.emplace_back("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    // Variables set by the caller win over the defaults: the default of the same name is dropped
    // first, so the child gets each name once.
    for (const auto& [name, value] : environment_) {
        std::erase_if(options.environment, [&name](const auto& variable) { return variable.first == name; });
    }
    options.environment.insert(options.environment.end(), environment_.begin(), environment_.end());
    options.outputPath = (folder_ / "program.out").string();
    options.standardError = standardError_;
    // The options are built afresh on each call, so a run can be started again after it ended; the
    // new child then replaces the old one here.
    process_ = std::make_unique<sandbox::ChildProcess>(options);
}

std::string ProgramRun::log() const { return sandbox::readFile((folder_ / "state" / "orvane" / "Logs" / "Display.log").string()); }

// Searches the whole file on each poll, so a line left by an earlier start in the same folder
// matches at once. Tests that restart the program count `occurrences` instead.
bool ProgramRun::waitForLog(const std::string& line, std::chrono::milliseconds timeout) const {
    return sandbox::eventually([&] { return log().find(line) != std::string::npos; }, timeout);
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". `text` needs at least one
// character, since the search moves on by its length.
std::size_t occurrences(const std::string& haystack, const std::string& text) {
    std::size_t count = 0;
    for (auto at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// The result is a view into `log`, so the caller must keep that text alive while using it.
std::string_view lineWith(std::string_view log, std::string_view text) {
    const auto at = log.find(text);
    if (at == std::string_view::npos) {
        return {};
    }
    // For the log "a\nbc\nd" and the text "c", the match is at 3 and the newline before it at 1,
    // so the line starts at 2 and has length 4 - 2. On a last line without a newline, `substr`
    // clamps the length to the end.
    const auto begin = log.rfind('\n', at);
    const auto start = begin == std::string_view::npos ? 0 : begin + 1;
    return log.substr(start, log.find('\n', at) - start);
}

std::filesystem::path placeProgramIn(const std::filesystem::path& folder, bool withManifest) {
    std::filesystem::create_directories(folder);
    const auto program = folder / "orvane";
    std::error_code error;
    std::filesystem::create_hard_link(ORVANE_PROGRAM, program, error);
    if (error) {
        // `copy_file` throws when the target exists, so `folder` must not already hold a file of
        // that name.
        std::filesystem::copy_file(ORVANE_PROGRAM, program);
    }
    if (withManifest) {
        std::filesystem::copy_file(std::filesystem::path(ORVANE_PROGRAM).parent_path() / "orvane-manifest.json",
                                   folder / "orvane-manifest.json");
    }
    return program;
}

void ProgramRun::writeReturningProfile(bool opensStage) const {
    ApplicationState returning;
    returning.role = Role::display;
    returning.onboardedRoles = {Role::display};
    if (opensStage) {
        returning.displayStart = DisplayStartChoice::whenOpened;
    }
    const auto settings = folder_ / "config" / "orvane";
    std::filesystem::create_directories(settings);
    // Replaces the whole document. The temporary stream closes at the end of this statement, so
    // callers can read the file back straight away.
    std::ofstream(settings / "app.orvane.Orvane.json") << nlohmann::json{{"applicationState", returning}}.dump();
}

namespace {

/// The identity key a test computer of identity seed `seed` (64 hexadecimal digits) names, as its
/// settings entry stores it: Base64.
std::string storedKeyOf(const std::string& seed) {
    ConnectionIdentitySeed identity;
    identity.bytes.clear();
    // Reads two digits per byte: "0aff" becomes 0x0a, 0xff. An odd last digit is ignored, and a
    // pair such as "zz" makes `std::stoul` throw.
    for (std::size_t at = 0; at + 1 < seed.size(); at += 2) {
        identity.bytes.push_back(static_cast<std::uint8_t>(std::stoul(seed.substr(at, 2), nullptr, 16)));
    }
    const auto key = SigningIdentitySeedFactory().identityKey(identity);
    if (!key) {
        throw std::runtime_error("no identity key for the seed " + seed);
    }
    return wire::Base64::encode(key->bytes);
}

} // namespace

// Starts from a fresh profile, so calling several profile writers keeps only the last one's
// approvals.
void ProgramRun::writeProfileAllowingControlBy(const std::string& seed) const {
    writeReturningProfile();
    const auto profile = folder_ / "config" / "orvane" / "app.orvane.Orvane.json";
    std::stringstream text;
    text << std::ifstream(profile).rdbuf();
    auto document = nlohmann::json::parse(text.str());
    // The dots are part of one flat key at the top of the document, not a path into nested
    // objects.
    document["desktopControl.approvedComputers"] =
        nlohmann::json::array({{{"publicKey", storedKeyOf(seed)}, {"name", "Test Computer"}}});
    std::ofstream(profile) << document.dump();
}

void ProgramRun::writeProfileApprovingComputer(const std::string& seed) const {
    writeReturningProfile();
    const auto profile = folder_ / "config" / "orvane" / "app.orvane.Orvane.json";
    std::stringstream text;
    text << std::ifstream(profile).rdbuf();
    auto document = nlohmann::json::parse(text.str());
    const auto approved = nlohmann::json::array({{{"publicKey", storedKeyOf(seed)}, {"name", "Test Computer"}}});
    // Desktop control and files have separate approval lists, so the same entry goes into both.
    document["desktopControl.approvedComputers"] = approved;
    document["files.approvedComputers"] = approved;
    document["setting.files.sharesWithComputers"] = true;
    std::ofstream(profile) << document.dump();
}

void ProgramRun::writeProfileSharingFilesWith(const std::vector<std::string>& seeds) const {
    writeReturningProfile();
    const auto profile = folder_ / "config" / "orvane" / "app.orvane.Orvane.json";
    std::stringstream text;
    text << std::ifstream(profile).rdbuf();
    auto document = nlohmann::json::parse(text.str());
    // An explicit array, so that empty `seeds` store `[]` rather than null.
    auto approved = nlohmann::json::array();
    for (const auto& seed : seeds) {
        approved.push_back({{"publicKey", storedKeyOf(seed)}, {"name", "Test Computer"}});
    }
    document["files.approvedComputers"] = approved;
    document["setting.files.sharesWithComputers"] = true;
    std::ofstream(profile) << document.dump();
}

} // namespace ov::e2e
