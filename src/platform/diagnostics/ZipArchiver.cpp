/*
 * Packs a folder into a zip by listing its entries, adding each one to an archive under a
 * temporary name beside the destination, and renaming that file into place at the end. The listing
 * comes first, so the temporary file cannot turn up in it. A failure once the temporary file
 * exists removes it again, and libzip, system and file system errors all come back as one kind of
 * failure.
 */
#include "platform/diagnostics/ZipArchiver.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace ov {
namespace {

ZipArchiver::Failure failureOf(zip_error_t* error) {
    // libzip's system code is an errno only for errors of type `ZIP_ET_SYS`; for the others 0 says
    // that none is known.
    const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    return {zip_error_strerror(error), system};
}

ZipArchiver::Failure failureOf(zip_t* archive) { return failureOf(zip_get_error(archive)); }

ZipArchiver::Failure systemFailure(int error) { return {std::strerror(error), error}; }

/// Every entry below `folder`, folders before their contents, in name order.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

std::optional<ZipArchiver::Failure> ZipArchiver::archive(const std::filesystem::path& folder,
                                                         const std::filesystem::path& destination) {
    std::error_code error;
    const auto entries = entriesOf(folder, error);
    if (error) {
        return Failure{error.message(), error.category() == std::generic_category() ||
                                                error.category() == std::system_category()
                                            ? error.value()
                                            : 0};
    }
    auto partial = destination;
    partial += ".partial-XXXXXX";
    std::string partialName = partial.string();
    // `mkstemp` writes the chosen name into `partialName`, which names the file from here on.
    // Lying beside the destination, it can be renamed without crossing file systems.
    const int descriptor = ::mkstemp(partialName.data());
    if (descriptor < 0) {
        return systemFailure(errno);
    }
    ::close(descriptor);
    const auto removePartial = [&] { ::unlink(partialName.c_str()); };

    int openError = 0;
    zip_t* archive = zip_open(partialName.c_str(), ZIP_TRUNCATE, &openError);
    if (archive == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, openError);
        auto failure = failureOf(&details);
        zip_error_fini(&details);
        removePartial();
        return failure;
    }
    const auto fail = [&](Failure failure) {
        zip_discard(archive);
        removePartial();
        return std::optional<Failure>(std::move(failure));
    };

    // A trailing slash leaves the file name empty, so "/tmp/report/" takes "report" from its
    // parent path; "/tmp/report/a.txt" is then stored as "report/a.txt".
    const auto top = folder.filename().empty() ? folder.parent_path().filename() : folder.filename();
    if (zip_dir_add(archive, (top.string() + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        return fail(failureOf(archive));
    }
    for (const auto& entry : entries) {
        const auto name = (top / entry.lexically_relative(folder)).generic_string();
        if (std::filesystem::is_directory(entry, error)) {
            if (zip_dir_add(archive, (name + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                return fail(failureOf(archive));
            }
            continue;
        }
        zip_source_t* source = zip_source_file(archive, entry.c_str(), 0, -1);
        if (source == nullptr) {
            return fail(failureOf(archive));
        }
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // The archive takes over the source only when the add succeeds.
            zip_source_free(source);
            return fail(failureOf(archive));
        }
    }
    // libzip reads the files and writes the archive here, so the sources must exist until now. A
    // failed close leaves the archive open for `fail` to discard; a successful one frees it, so a
    // failed rename below has to clean up without `fail`.
    if (zip_close(archive) != 0) {
        return fail(failureOf(archive));
    }
    if (::rename(partialName.c_str(), destination.c_str()) != 0) {
        // Saved first, because `unlink` may change `errno`.
        const int renameError = errno;
        removePartial();
        return systemFailure(renameError);
    }
    return std::nullopt;
}

} // namespace ov
