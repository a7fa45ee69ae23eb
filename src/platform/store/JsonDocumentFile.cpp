#include "platform/store/JsonDocumentFile.h"

#include "core/common/StoredForm.h"
#include "core/logging/LogSink.h"
#include "platform/store/PrivateFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <map>

#include <sys/stat.h>

namespace ov {

namespace {

// Far beyond any settings document; keeps a runaway file from being read whole.
constexpr std::size_t documentLimit = 16 * 1024 * 1024;


// What is wrong with a document read whole; none when it is a JSON object, which is then in `values`.
std::optional<std::string> damageOf(const std::vector<std::uint8_t>& bytes, nlohmann::json& values) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (stored::nestsDeeperThan(text)) {
        return fmt::format("it nests deeper than {} levels", stored::maximumNestingDepth);
    }
    try {
        values = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // Without the library's "[json.exception.parse_error.101] " label.
        std::string_view what = error.what();
        if (const auto label = what.find("] "); label != std::string_view::npos) {
            what.remove_prefix(label + 2);
        }
        return fmt::format("it is not JSON: {}", what);
    }
    if (!values.is_object()) {
        return std::string("it is not a JSON object");
    }
    return std::nullopt;
}

// What is wrong with a document that cannot be read for what it is, not for a passing want of the
// system's: a folder, a file beyond any settings document, bytes the disk cannot give back. None for
// a failure that may pass (descriptors, memory, permissions), after which the document may be whole.
std::optional<std::string> unreadableDamage(std::error_code error) {
    if (error == std::errc::is_a_directory) {
        return std::string("it is a folder");
    }
    if (error == std::errc::file_too_large) {
        return fmt::format("it is larger than {} MiB", documentLimit / (1024 * 1024));
    }
    if (error == std::errc::io_error) {
        return fmt::format("its bytes cannot be read: {}", error.message());
    }
    return std::nullopt;
}

// Renames the damaged document to "<file>.damaged", or, when something of another kind (or a folder
// with content) holds that name from an earlier damage, to the first free "<file>.damaged.<n>". A
// file kept aside before is replaced, as it always was.
struct KeptAside {
    std::filesystem::path aside; // where it went, or the last name tried
    std::error_code error;
};
KeptAside keepAside(const std::filesystem::path& file) {
    constexpr int lastNumber = 9;
    KeptAside kept{file, {}};
    kept.aside += ".damaged";
    for (int n = 2;; ++n) {
        if (::rename(file.c_str(), kept.aside.c_str()) == 0 || errno == ENOENT) {
            return kept;
        }
        kept.error = {errno, std::generic_category()};
        const bool nameTaken = kept.error == std::errc::is_a_directory || kept.error == std::errc::not_a_directory ||
                               kept.error == std::errc::directory_not_empty || kept.error == std::errc::file_exists;
        if (!nameTaken || n > lastNumber) {
            return kept;
        }
        kept.error.clear();
        kept.aside = file;
        kept.aside += fmt::format(".damaged.{}", n);
    }
}

} // namespace

void JsonDocumentFile::WriteOutcome::log(LogSink& sink) const {
    if (keptAside) {
        sink.error(LogCategory::storage, *keptAside);
    }
    if (failure) {
        sink.error(LogCategory::storage, *failure);
    }
}

std::shared_ptr<JsonDocumentFile> JsonDocumentFile::shared(const std::filesystem::path& file) {
    static std::mutex registryLock;
    static std::map<std::filesystem::path, std::weak_ptr<JsonDocumentFile>> registry;
    const auto key = file.lexically_normal();
    const std::lock_guard lock(registryLock);
    if (auto existing = registry[key].lock()) {
        return existing;
    }
    auto document = std::make_shared<JsonDocumentFile>(key);
    registry[key] = document;
    // Forget documents nobody holds any more.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    return document;
}

JsonDocumentFile::JsonDocumentFile(std::filesystem::path file) : file_(std::move(file)) {
    privateFiles::removeTemporaries(file_.parent_path(), file_.filename().string());
}

std::optional<nlohmann::json> JsonDocumentFile::object(std::string_view key) {
    const std::lock_guard lock(mutex_);
    refresh();
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return *found;
}

nlohmann::json JsonDocumentFile::persistentDomain() {
    const std::lock_guard lock(mutex_);
    refresh();
    return values_;
}

std::optional<std::string> JsonDocumentFile::readFailure() {
    const std::lock_guard lock(mutex_);
    refresh();
    if (!readError_) {
        return std::nullopt;
    }
    return privateFiles::describe("The preferences document cannot be read", file_, readError_);
}

JsonDocumentFile::WriteOutcome JsonDocumentFile::setObject(const std::string& key, nlohmann::json value) {
    return change([&](nlohmann::json& values) { values[key] = std::move(value); });
}

JsonDocumentFile::WriteOutcome JsonDocumentFile::removeObject(std::string_view key) {
    return change([&](nlohmann::json& values) {
        if (const auto found = values.find(key); found != values.end()) {
            values.erase(found);
        }
    });
}

JsonDocumentFile::FileStamp JsonDocumentFile::stampOf(const struct stat& status) {
    return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

void JsonDocumentFile::refresh() {
    struct stat status {};
    std::optional<FileStamp> stamp;
    if (::stat(file_.c_str(), &status) == 0) {
        stamp = stampOf(status);
    } else if (errno != ENOENT) {
        readError_ = {errno, std::generic_category()};
        return;
    }
    if (everLoaded_ && !readError_ && stamp == loaded_) {
        return;
    }
    std::optional<std::string> damage;
    auto values = nlohmann::json::object();
    if (stamp) {
        const auto read = privateFiles::readFile(file_, documentLimit);
        if (read.error && read.error.value() != ENOENT) {
            damage = unreadableDamage(read.error);
            if (!damage) {
                // Not damage: the document may be whole on disk. Keep what was read before and
                // try again on the next access.
                readError_ = read.error;
                return;
            }
        } else if (read.error) {
            stamp.reset();  // removed since
        } else if ((damage = damageOf(read.bytes, values))) {
            values = nlohmann::json::object();
        }
    }
    everLoaded_ = true;
    loaded_ = stamp;
    values_ = std::move(values);
    damage_ = std::move(damage);
    readError_.clear();
}

JsonDocumentFile::WriteOutcome JsonDocumentFile::save() {
    if (readError_) {
        // Writing now would replace a document that may be whole with what little is in memory.
        return {privateFiles::describe("The preferences cannot be written, as the document cannot be read", file_,
                                       readError_),
                std::nullopt};
    }
    if (const auto error = privateFiles::ensureFolder(file_.parent_path())) {
        return {privateFiles::describe("The preferences folder cannot be made", file_.parent_path(), error),
                std::nullopt};
    }
    WriteOutcome outcome;
    if (damage_) {
        // Keep what could not be read for whoever wants to look at it.
        const auto kept = keepAside(file_);
        if (kept.error) {
            return {privateFiles::describe("The damaged preferences cannot be kept aside", kept.aside, kept.error),
                    std::nullopt};
        }
        const auto& aside = kept.aside;
        outcome.keptAside = fmt::format("The preferences document {} is damaged: {}. It is kept as {}; settings, "
                                        "peer records and approvals start afresh",
                                        file_.string(), *damage_, aside.string());
        damage_.reset();
        loaded_.reset();
    }
    // Replacement characters for text that is not UTF-8: the document must stay readable.
    const auto text = values_.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (const auto error = privateFiles::replaceFile(file_, std::span(data, text.size()))) {
        outcome.failure = privateFiles::describe("The preferences cannot be written", file_, error);
        return outcome;
    }
    struct stat status {};
    if (::stat(file_.c_str(), &status) == 0) {
        loaded_ = stampOf(status);
    }
    return outcome;
}

} // namespace ov
