/*
 * Turns errno values and caught exceptions into the outcomes a file request can report, with a
 * separate table for each, so that callers need not compare system error numbers.
 */
#include "platform/files/FileTreeErrors.h"

#include <cerrno>
#include <system_error>

namespace ov {

FileTreeFailure fileTreeFailure(int errorNumber) noexcept {
    switch (errorNumber) {
    case EPERM:
    case EACCES:
        return FileTreeFailure(FileRequestOutcome::denied, "the file system denies it");
    case EROFS:
        return FileTreeFailure(FileRequestOutcome::denied, "the file system is read-only");
    case ENOENT:
    case ENOTDIR:
    // `ELOOP` also comes from opening a link with `O_NOFOLLOW`, so such a link reads as not found.
    case ELOOP:
        return FileTreeFailure(FileRequestOutcome::notFound);
    case EEXIST:
    case ENOTEMPTY:
        return FileTreeFailure(FileRequestOutcome::exists);
    case EXDEV:
    case EINVAL:
    case ENAMETOOLONG:
        return FileTreeFailure(FileRequestOutcome::invalid);
    case EFBIG:
        return FileTreeFailure(FileRequestOutcome::tooLarge);
    case ENOSPC:
    case EDQUOT:
        return FileTreeFailure(FileRequestOutcome::noSpace);
    default:
        return FileTreeFailure(FileRequestOutcome::failed);
    }
}

FileTreeFailure fileTreeFailureOfRemoval(std::exception_ptr error) noexcept {
    try {
        // Rethrowing lets the handlers below sort the stored exception by type; `error` must not
        // be null.
        std::rethrow_exception(error);
    } catch (const FileTreeFailure& failure) {
        return failure;
    } catch (const std::system_error& systemError) {
        const auto& category = systemError.code().category();
        // In other categories the same number can mean something else, so it is not compared with
        // errno values.
        if (category != std::generic_category() && category != std::system_category()) {
            return FileTreeFailure(FileRequestOutcome::failed);
        }
        // Narrower than the table above: a full disk (`ENOSPC`) is `noSpace` there but `failed`
        // here.
        switch (systemError.code().value()) {
        case ENOENT:
            return FileTreeFailure(FileRequestOutcome::notFound);
        case EPERM:
        case EACCES:
        case EROFS:
            return FileTreeFailure(FileRequestOutcome::denied);
        default:
            return FileTreeFailure(FileRequestOutcome::failed);
        }
    } catch (...) {
        // An exception leaving a `noexcept` function would end the program, so the remaining types
        // stop here.
        return FileTreeFailure(FileRequestOutcome::failed);
    }
}

} // namespace ov
