#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

struct stat;

namespace ov {

class LogSink;

/// One settings document on disk: a JSON object in one file, shared by every store of the
/// process that opens the same file (`shared`), so that one store's write never overwrites
/// another's.
///
/// Reads come from an in-memory copy; a read only looks at the file's status and reloads when
/// another process replaced the file since. Every change rewrites the whole document atomically:
/// a temporary file beside it, fsync, rename, fsync of the folder. The file is 0600 in a 0700
/// folder. Booleans, integers and floating-point numbers keep their JSON types (a whole double is
/// written as "2.0"), so a reader tells them apart. Opening the document removes temporary files
/// of its own that a write cut short by a crash left behind.
///
/// A document that is not a JSON object (or nests deeper than the stored forms' limit), a folder in
/// its place, one larger than any settings document, or one whose bytes the disk cannot give back
/// (an input/output error) is damaged: it reads as empty, and the first change keeps it aside as
/// "<file>.damaged" (or "<file>.damaged.<n>" when an earlier one of another kind holds that name)
/// before writing the new document, and says so once. A document that cannot be read for a reason
/// that is not its own (too many open files, no permission, not a regular file of this user's) is
/// never taken for damaged: reads keep what was read before (nothing, when nothing was), every
/// access tries again, and changes fail until it can be read, so the file on disk is never
/// replaced by a partial view of it.
class JsonDocumentFile {
public:
    /// The one document of the process for this file, opened on first use.
    static std::shared_ptr<JsonDocumentFile> shared(const std::filesystem::path& file);

    explicit JsonDocumentFile(std::filesystem::path file);
    JsonDocumentFile(const JsonDocumentFile&) = delete;
    JsonDocumentFile& operator=(const JsonDocumentFile&) = delete;

    const std::filesystem::path& file() const noexcept { return file_; }

    /// The value stored under the key; none when nothing is.
    std::optional<nlohmann::json> object(std::string_view key);
    /// Every key and value of the document (an object, possibly empty).
    nlohmann::json persistentDomain();
    /// Why the document on disk could not be read on the last try; none when it was read, is
    /// absent or is damaged.
    std::optional<std::string> readFailure();

    /// The outcome of a change. The change is kept in memory either way, so this process reads
    /// what it wrote, until the document on disk can be read again after a read failure: then the
    /// disk wins.
    struct WriteOutcome {
        /// Why the change did not reach the disk; none when it did.
        std::optional<std::string> failure;
        /// When the change replaced a damaged document: where it was kept and what was wrong.
        std::optional<std::string> keptAside;

        /// Both, as error lines in category `storage`.
        void log(LogSink& sink) const;
    };
    WriteOutcome setObject(const std::string& key, nlohmann::json value);
    WriteOutcome removeObject(std::string_view key);
    /// Several changes written as one replacement of the file.
    template <class Change>
    WriteOutcome change(Change&& body) {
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

    static FileStamp stampOf(const struct stat& status);
    void refresh();
    WriteOutcome save();

    const std::filesystem::path file_;
    std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    /// The file `values_` were read from; none when it was absent.
    std::optional<FileStamp> loaded_;
    bool everLoaded_ = false;
    /// What is wrong with the damaged document of `loaded_`.
    std::optional<std::string> damage_;
    /// Why the last read failed; the next access reads again.
    std::error_code readError_;
};

} // namespace ov
