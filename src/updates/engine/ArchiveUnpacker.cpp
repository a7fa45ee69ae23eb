#include "updates/engine/ArchiveUnpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace ov::updates {

namespace {

struct ReadFree {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const noexcept { archive_write_free(a); }
};

/// The components of a relative path, "." and empty ones left out.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string error(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown failure";
}

} // namespace

std::optional<std::string> ArchiveUnpacker::pathRefusal(std::string_view path) {
    if (path.empty()) {
        return std::string("an entry has no name");
    }
    if (path.front() == '/') {
        return fmt::format("the entry \"{}\" has an absolute path", path);
    }
    for (const auto part : components(path)) {
        if (part == "..") {
            return fmt::format("the entry \"{}\" climbs out with \"..\"", path);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ArchiveUnpacker::linkRefusal(std::string_view path, std::string_view target) {
    if (target.empty() || target.front() == '/') {
        return fmt::format("the link \"{}\" points at \"{}\", outside the archive", path, target);
    }
    // The link's folder, then the target's steps from there: never above the top, and climbing only
    // before any step down. The link's folder holds no link (nothing is written through one), but a
    // step down may pass through another link of the archive, and a ".." after it would climb from
    // wherever that link leads.
    auto parts = components(path);
    if (!parts.empty()) {
        parts.pop_back();
    }
    std::size_t depth = parts.size();
    bool steppedDown = false;
    for (const auto part : components(target)) {
        if (part == "..") {
            if (steppedDown) {
                return fmt::format("the link \"{}\" points at \"{}\", climbing with \"..\" after a step down", path,
                                   target);
            }
            if (depth == 0) {
                return fmt::format("the link \"{}\" points at \"{}\", outside the archive", path, target);
            }
            --depth;
        } else {
            ++depth;
            steppedDown = true;
        }
    }
    return std::nullopt;
}

namespace {

/// An entry made ready to write under `top`, or why it is refused: no name leaves the folder, a hard
/// link points inside it, a symbolic link stays inside it, nothing but files, folders and links,
/// never writable by the group or others and never setting ids.
std::optional<std::string> admitted(archive_entry* entry, const std::string& name, const std::string& top) {
    if (auto refused = ArchiveUnpacker::pathRefusal(name)) {
        return refused;
    }
    const auto type = archive_entry_filetype(entry);
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        if (auto refused = ArchiveUnpacker::pathRefusal(hardlink)) {
            return fmt::format("the hard link \"{}\" is refused: {}", name, *refused);
        }
        // A hard link to a symbolic link is that symbolic link again in another folder, where its
        // target, judged from the first one's folder, may lead anywhere.
        std::error_code failed;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(top + hardlink, failed))) {
            return fmt::format("the hard link \"{}\" is refused: it names the symbolic link \"{}\"", name, hardlink);
        }
        archive_entry_set_hardlink(entry, (top + hardlink).c_str());
    } else if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (auto refused = ArchiveUnpacker::linkRefusal(name, target ? target : "")) {
            return refused;
        }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        return fmt::format("the entry \"{}\" is neither a file, a folder nor a link", name);
    }
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_pathname(entry, (top + name).c_str());
    return std::nullopt;
}

/// The entry's bytes from the reader to the writer, counted in `bytes` against `maxBytes`; why it
/// failed, or nothing.
std::optional<std::string> copyData(archive& reader, archive& writer, std::vector<char>& buffer, std::uint64_t& bytes,
                                    std::uint64_t maxBytes, const std::string& name) {
    for (;;) {
        const la_ssize_t read = archive_read_data(&reader, buffer.data(), buffer.size());
        if (read == 0) {
            return std::nullopt;
        }
        if (read < 0) {
            return fmt::format("the archive cannot be read: {}", error(&reader));
        }
        bytes += static_cast<std::uint64_t>(read);
        if (bytes > maxBytes) {
            return fmt::format("the archive unpacks to more than {} bytes", maxBytes);
        }
        if (archive_write_data(&writer, buffer.data(), static_cast<std::size_t>(read)) < 0) {
            return fmt::format("the entry \"{}\" cannot be written: {}", name, error(&writer));
        }
    }
}

} // namespace

std::optional<std::string> ArchiveUnpacker::unpack(const std::filesystem::path& archivePath,
                                                   const std::filesystem::path& into) const {
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
    if (!reader || !writer) {
        return std::string("the archive reader could not be made");
    }
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        return fmt::format("the archive cannot be read: {}", error(reader.get()));
    }
    const std::string top = into.string() + "/";
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            return fmt::format("the archive cannot be read: {}", error(reader.get()));
        }
        if (++entries > maxEntries) {
            return fmt::format("the archive holds more than {} entries", maxEntries);
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        if (auto refused = admitted(entry, name, top)) {
            return refused;
        }
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return fmt::format("the entry \"{}\" cannot be written: {}", name, error(writer.get()));
        }
        if (auto failed = copyData(*reader, *writer, buffer, bytes, maxBytes, name)) {
            return failed;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return fmt::format("the entry \"{}\" cannot be written: {}", name, error(writer.get()));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return fmt::format("the unpacked files cannot be finished: {}", error(writer.get()));
    }
    return std::nullopt;
}

} // namespace ov::updates
