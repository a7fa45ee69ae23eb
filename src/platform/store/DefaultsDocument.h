#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// One user-defaults domain on disk: a JSON object in one file, shared by every store of the
/// process that opens the same file (`shared`), so that one store's write never overwrites
/// another's.
///
/// Reads come from an in-memory copy; a read only looks at the file's status and reloads when
/// another process replaced the file since. Every change rewrites the whole document atomically:
/// a temporary file beside it, fsync, rename, fsync of the folder. The file is 0600 in a 0700
/// folder. Booleans, integers and floating-point numbers keep their JSON types (a whole double is
/// written as "2.0"), so a reader tells them apart.
///
/// A file that is not a JSON object reads as empty; the first change keeps it aside as
/// "<file>.damaged" before writing the new document.
class DefaultsDocument {
public:
    /// The one document of the process for this file, opened on first use.
    static std::shared_ptr<DefaultsDocument> shared(const std::filesystem::path& file);

    explicit DefaultsDocument(std::filesystem::path file);
    DefaultsDocument(const DefaultsDocument&) = delete;
    DefaultsDocument& operator=(const DefaultsDocument&) = delete;

    const std::filesystem::path& file() const noexcept { return file_; }

    /// The value stored under the key; none when nothing is.
    std::optional<nlohmann::json> object(std::string_view key);
    /// Every key and value of the document (an object, possibly empty).
    nlohmann::json persistentDomain();

    /// The outcome of a change: none when it reached the disk, else why it did not. The change is
    /// kept in memory either way, so this process reads what it wrote.
    using WriteFailure = std::optional<std::string>;
    WriteFailure setObject(const std::string& key, nlohmann::json value);
    WriteFailure removeObject(std::string_view key);
    /// Several changes written as one replacement of the file.
    template <class Change>
    WriteFailure change(Change&& body) {
        const std::lock_guard lock(mutex_);
        refresh();
        body(values_);
        return save();
    }

private:
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    void refresh();
    WriteFailure save();

    const std::filesystem::path file_;
    std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    std::optional<FileStamp> loaded_;
    bool everLoaded_ = false;
    bool damaged_ = false;
};

} // namespace ov
