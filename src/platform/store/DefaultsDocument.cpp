/*
 * Keeps a JSON object in memory in step with its file. Each access takes the document's mutex and
 * calls `refresh`, which reloads only when the file's stamp differs from the one last seen; a
 * change then edits the values and calls `save` under the same lock. `refresh` also notes a file
 * it could not use, and `save` acts on that note by moving the file aside before it writes.
 */
#include "platform/store/DefaultsDocument.h"

#include "platform/store/PrivateFiles.h"

#include <map>

#include <sys/stat.h>

namespace ov {

namespace {

// Far beyond any settings document; keeps a runaway file from being read whole.
constexpr std::size_t documentLimit = 16 * 1024 * 1024;

} // namespace

std::shared_ptr<DefaultsDocument> DefaultsDocument::shared(const std::filesystem::path& file) {
    static std::mutex registryLock;
    static std::map<std::filesystem::path, std::weak_ptr<DefaultsDocument>> registry;
    // Normalising is purely textual: "/a/./b" and "/a/b" share a document, but two paths that meet
    // through a symbolic link do not.
    const auto key = file.lexically_normal();
    const std::lock_guard lock(registryLock);
    // The registry holds weak references, so a document lives only as long as its users. A new key
    // gives an empty reference, whose `lock` returns null.
    if (auto existing = registry[key].lock()) {
        return existing;
    }
    auto document = std::make_shared<DefaultsDocument>(key);
    registry[key] = document;
    // Forget documents nobody holds any more.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    return document;
}

DefaultsDocument::DefaultsDocument(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<nlohmann::json> DefaultsDocument::object(std::string_view key) {
    const std::lock_guard lock(mutex_);
    refresh();
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return *found;
}

nlohmann::json DefaultsDocument::persistentDomain() {
    const std::lock_guard lock(mutex_);
    refresh();
    return values_;
}

DefaultsDocument::WriteFailure DefaultsDocument::setObject(const std::string& key, nlohmann::json value) {
    return change([&](nlohmann::json& values) { values[key] = std::move(value); });
}

DefaultsDocument::WriteFailure DefaultsDocument::removeObject(std::string_view key) {
    return change([&](nlohmann::json& values) {
        if (const auto found = values.find(key); found != values.end()) {
            values.erase(found);
        }
    });
}

void DefaultsDocument::refresh() {
    struct stat status {};
    std::optional<FileStamp> stamp;
    if (::stat(file_.c_str(), &status) == 0) {
        stamp = FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                          static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    }
    // Two empty stamps are equal, so a file that stays missing is not looked into again;
    // `everLoaded_` lets the first call through.
    if (everLoaded_ && stamp == loaded_) {
        return;
    }
    everLoaded_ = true;
    // The stamp was taken before the read, so a file replaced in between shows a different stamp
    // at the next access and is loaded again.
    loaded_ = stamp;
    values_ = nlohmann::json::object();
    damaged_ = false;
    if (!stamp) {
        return;
    }
    const auto read = privateFiles::readFile(file_, documentLimit);
    if (read.error) {
        // A file that vanished after the status call counts as missing, not damaged.
        damaged_ = read.error.value() != ENOENT;
        return;
    }
    // With exceptions turned off, a syntax error gives a discarded value. Valid JSON of another
    // type, such as `[1, 2]`, is damaged too, because the values are looked up by key.
    auto parsed = nlohmann::json::parse(read.bytes.begin(), read.bytes.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        damaged_ = true;
        return;
    }
    values_ = std::move(parsed);
}

DefaultsDocument::WriteFailure DefaultsDocument::save() {
    if (const auto error = privateFiles::ensureFolder(file_.parent_path())) {
        return privateFiles::describe("The preferences folder cannot be made", file_.parent_path(), error);
    }
    if (damaged_) {
        // Keep what could not be read for whoever wants to look at it.
        auto aside = file_;
        aside += ".damaged";
        std::error_code ignored;
        std::filesystem::rename(file_, aside, ignored);
        damaged_ = false;
    }
    // Replacement characters for text that is not UTF-8: the document must stay readable.
    const auto text = values_.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    // The text is viewed as bytes without a copy, so `text` must live until the file is written.
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (const auto error = privateFiles::replaceFile(file_, std::span(data, text.size()))) {
        return privateFiles::describe("The preferences cannot be written", file_, error);
    }
    // Taking the new file's stamp keeps the next access from reloading what this process has just
    // written.
    struct stat status {};
    if (::stat(file_.c_str(), &status) == 0) {
        loaded_ = FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                            static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    }
    return std::nullopt;
}

} // namespace ov
