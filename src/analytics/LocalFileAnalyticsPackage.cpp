/*
 * Turns events and user properties into JSON lines and appends them to a size-limited file.
 * `logEvent` and `setUserProperty` each build a record and end in `append`, which checks options
 * and consent, makes the folder, rotates the file and writes. One mutex guards the options, the
 * consent and the file work.
 */
#include "analytics/LocalFileAnalyticsPackage.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr const char* kFileName = "events.jsonl";
constexpr const char* kOlderFileName = "events.1.jsonl";

/// Makes each missing folder 0700; an existing one is left as it is.
bool makeFolders(const std::filesystem::path& folder) {
    // Walks from the root down, so "/a/b" tries "/", "/a" and "/a/b"; EEXIST is the normal answer
    // for the parts already there.
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

/// Invalid UTF-8 in a value becomes U+FFFD rather than failing the line.
std::string lineOf(const nlohmann::json& record) {
    // The indent of -1 gives compact output, and JSON escapes line breaks inside values, so a
    // record always takes exactly one line.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

LocalFileAnalyticsPackage::LocalFileAnalyticsPackage(std::filesystem::path folder, ByteCount capacity)
    : folder_(std::move(folder)), capacity_(capacity) {}

std::optional<std::filesystem::path> LocalFileAnalyticsPackage::defaultFolder(const std::string& appName) {
    std::filesystem::path base;
    // An empty or relative value fails the absolute test and falls through to HOME, so the result
    // never depends on the working directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && std::filesystem::path(state).is_absolute()) {
        base = state;
    } else if (const char* home = std::getenv("HOME"); home && std::filesystem::path(home).is_absolute()) {
        base = std::filesystem::path(home) / ".local" / "state";
    } else {
        return std::nullopt;
    }
    return base / appName / "Analytics";
}

void LocalFileAnalyticsPackage::configure(const AnalyticsPackageOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

void LocalFileAnalyticsPackage::setConsent(const AnalyticsConsent& consent) {
    std::lock_guard lock(mutex_);
    consent_ = consent;
}

void LocalFileAnalyticsPackage::logEvent(const std::string& name,
                                         const std::unordered_map<std::string, std::string>& parameters) {
    nlohmann::json record{{"event", name}, {"parameters", nlohmann::json::object()}};
    for (const auto& [key, value] : parameters) {
        record["parameters"][key] = value;
    }
    append(lineOf(record));
}

void LocalFileAnalyticsPackage::setUserProperty(const std::optional<std::string>& value, const std::string& name) {
    // An absent value stays as JSON null, which keeps a cleared property distinct from one set to
    // an empty text.
    nlohmann::json record{{"userProperty", name}, {"value", nullptr}};
    if (value) {
        record["value"] = *value;
    }
    append(lineOf(record));
}

void LocalFileAnalyticsPackage::append(const std::string& line) {
    // Held to the end, so threads sharing this object can neither mix their lines nor rotate the
    // file between another's size check and write.
    std::lock_guard lock(mutex_);
    if (!options_ || consent_.analyticsStorage != AnalyticsConsentStatus::granted) {
        return;
    }
    if (!makeFolders(folder_)) {
        return;
    }
    const auto path = folder_ / kFileName;
    struct stat status {};
    // With the default capacity of 4194304 bytes, a file of 4194300 takes a 4-byte line but is
    // renamed before a 5-byte one. A missing file fails `stat` and skips the rotation.
    if (::stat(path.c_str(), &status) == 0 &&
        static_cast<std::int64_t>(status.st_size) + static_cast<std::int64_t>(line.size()) > capacity_.bytes()) {
        // If the rename fails, the line is appended to the current file instead.
        std::error_code ignored;
        std::filesystem::rename(path, folder_ / kOlderFileName, ignored);
    }
    // Opened after the rotation so that O_CREAT starts the new file. O_NOFOLLOW makes the open
    // fail when the file name is a symbolic link, and the line is then dropped.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (descriptor < 0) {
        return;
    }
    std::size_t written = 0;
    // `write` may take only part: if 60 of 100 bytes go out, the next round sends the remaining 40
    // from offset 60. An interrupted call is repeated; another error ends the loop.
    while (written < line.size()) {
        const ssize_t result = ::write(descriptor, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            break;
        }
        written += static_cast<std::size_t>(result);
    }
    ::close(descriptor);
}

} // namespace ov
