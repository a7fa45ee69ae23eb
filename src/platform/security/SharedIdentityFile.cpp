/*
 * Checks, reads and claims one record file that several accounts share. `inspect` does all the
 * checking and sorts what it finds into one of four outcomes; a read maps that outcome to an
 * answer, and a claim inspects before it writes. The claim builds the complete record under a
 * random temporary name, sets its group and mode, flushes it, and only then links it to the
 * record's name. If that name is taken by then, it inspects again and answers from what it finds.
 * The coroutines run the same synchronous work on the executor.
 */
#include "platform/security/SharedIdentityFile.h"

#include "core/identity/Uuid.h"
#include "ports/security/SharedIdentityRecord.h"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace ov {
namespace shared_identity_file {
namespace {

std::string errorText(int error) { return std::system_category().message(error); }

/// Closes a descriptor when it goes out of scope.
class OpenFile {
public:
    explicit OpenFile(int descriptor) noexcept : descriptor_(descriptor) {}
    // Copies are ruled out because two objects would close the same descriptor number twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    int get() const noexcept { return descriptor_; }
    /// Closes now; false when closing failed.
    bool close() noexcept {
        // Clearing the member first keeps the destructor from closing the number again, when
        // another open may already have received it.
        const int descriptor = std::exchange(descriptor_, -1);
        return descriptor < 0 || ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

/// One read into a buffer one byte larger than a record may be, so a longer file is noticed.
std::optional<std::string> contents(int descriptor) {
    std::array<char, SharedIdentityFile::maximumBytes + 1> buffer{};
    ssize_t count = 0;
    do {
        count = ::read(descriptor, buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    // The buffer holds 4,097 bytes: a 5,000-byte file yields 4,097 and is refused, while one of
    // exactly 4,096 passes. An empty file gives an empty string, which is left for `decode` to
    // judge.
    if (count < 0 || static_cast<std::size_t>(count) > SharedIdentityFile::maximumBytes) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(count));
}

// Mode 0664 leaves the group's write bit and gives true; 0640, the mode a claim sets, leaves
// nothing and gives false.
bool writableByOthers(mode_t mode) { return (mode & (S_IWGRP | S_IWOTH)) != 0; }

SharedIdentityReading readingOf(SharedIdentityFile::Inspection inspection) {
    if (auto* valid = std::get_if<SharedIdentityFile::Valid>(&inspection)) {
        return SharedIdentityReading::stored(std::move(valid->identity));
    }
    if (auto* unusable = std::get_if<SharedIdentityFile::Unusable>(&inspection)) {
        return SharedIdentityReading::unusable(std::move(unusable->reason));
    }
    // A missing record and a damaged one of this user both read as absent, since a claim may fill
    // the place in either case.
    return SharedIdentityReading::absent();
}

} // namespace
} // namespace shared_identity_file


// `recordPath_` uses the member `folder_` once it is set and the parameter `suiteName` before it
// is moved away, so this depends on the order in which the members are declared.
SharedIdentityFile::SharedIdentityFile(asio::any_io_executor executor, std::filesystem::path folder,
                                       std::string suiteName, std::string group)
    : executor_(std::move(executor)), folder_(std::move(folder)), recordPath_(folder_ / ("." + suiteName + ".identity.plist")),
      suiteName_(std::move(suiteName)), group_(std::move(group)) {}

std::optional<std::string> SharedIdentityFile::encode(const SharedIdentity& identity) {
    using namespace shared_identity_file;
    return SharedIdentityRecord::encode(identity);
}

std::optional<SharedIdentity> SharedIdentityFile::decode(std::string_view bytes) { return SharedIdentityRecord::decode(bytes); }

std::optional<std::uint32_t> SharedIdentityFile::groupID() const {
    using namespace shared_identity_file;
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    // An unknown name returns 0 with a null result, so both are tested.
    if (::getgrnam_r(group_.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return found->gr_gid;
}

SharedIdentityFile::Inspection SharedIdentityFile::inspect() const {
    using namespace shared_identity_file;
    struct stat folderStatus {};
    // `lstat` does not follow a symbolic link, so a link in place of the folder fails the
    // directory test below.
    if (::lstat(folder_.c_str(), &folderStatus) != 0) {
        // The folder exists only once a Display account was set up: without it nothing is shared.
        if (errno == ENOENT) {
            return Missing{};
        }
        return Unusable{"the shared folder cannot be read: " + errorText(errno)};
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        return Unusable{"the shared folder is not a folder"};
    }
    // A folder's owner can change its mode and swap its entries, so only root and this user are
    // accepted.
    if (folderStatus.st_uid != 0 && folderStatus.st_uid != ::geteuid()) {
        return Unusable{"the shared folder belongs to another account"};
    }
    // The sticky bit keeps accounts that can write here from removing or renaming each other's
    // files: 1770 passes, 0770 does not, and 0755 needs no sticky bit.
    if (writableByOthers(folderStatus.st_mode) && (folderStatus.st_mode & S_ISVTX) == 0) {
        return Unusable{"the shared folder lets every account replace the record"};
    }
    // `O_NONBLOCK` keeps a FIFO under this name from stalling the open, and `O_NOFOLLOW` makes a
    // symbolic link fail it.
    OpenFile file(::open(recordPath_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return Missing{};
        }
        return Unusable{"the record cannot be opened: " + errorText(error)};
    }
    struct stat recordStatus {};
    // The status comes from the open descriptor, so the checks and the read concern the same file
    // even if the name is given to another meanwhile.
    if (::fstat(file.get(), &recordStatus) != 0 || !S_ISREG(recordStatus.st_mode)) {
        return Unusable{"the record is not a regular file"};
    }
    if (writableByOthers(recordStatus.st_mode)) {
        return Unusable{"the record is writable by other accounts"};
    }
    const auto bytes = contents(file.get());
    if (auto identity = bytes ? decode(*bytes) : std::nullopt) {
        return Valid{std::move(*identity)};
    }
    if (recordStatus.st_uid == ::geteuid()) {
        return DamagedOwn{};
    }
    return Unusable{"the record is damaged"};
}

SharedIdentityReading SharedIdentityFile::readNow() const { return shared_identity_file::readingOf(inspect()); }

SharedIdentityReading SharedIdentityFile::claimNow(const SharedIdentity& identity) const {
    using namespace shared_identity_file;
    auto first = inspect();
    // An existing valid record wins over the identity passed in, and an unusable one is reported,
    // not replaced.
    if (std::holds_alternative<Valid>(first) || std::holds_alternative<Unusable>(first)) {
        return readingOf(std::move(first));
    }
    // The damaged record has to go first, because `link` does not replace an existing name.
    if (std::holds_alternative<DamagedOwn>(first)) {
        ::unlink(recordPath_.c_str());
    }
    const auto temporary = folder_ / ("." + suiteName_ + ".identity." + Uuid::random().uuidString() + ".tmp");
    // The temporary name goes whatever happens below; after a link the record keeps the file.
    struct RemoveName {
        const std::filesystem::path& path;
        bool created = false;
        ~RemoveName() {
            if (created) {
                ::unlink(path.c_str());
            }
        }
    } removeName{temporary};

    const auto encoded = encode(identity);
    if (!encoded) {
        return SharedIdentityReading::unusable("the record could not be encoded");
    }
    OpenFile file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        return SharedIdentityReading::unusable("the record could not be created: " + errorText(errno));
    }
    // Set only after the open succeeded: with `O_EXCL` a name already in use fails the open, and
    // that file is not this claim's to remove.
    removeName.created = true;
    ssize_t written = 0;
    do {
        written = ::write(file.get(), encoded->data(), encoded->size());
    } while (written < 0 && errno == EINTR);
    // A short write counts as a failure; the loop repeats only a call interrupted before it wrote
    // anything.
    if (written < 0 || static_cast<std::size_t>(written) != encoded->size()) {
        return SharedIdentityReading::unusable("the record could not be written");
    }
    const auto group = groupID();
    // The user ID of -1 leaves the owner unchanged. The group is set while the mode is still 0600,
    // so group reading opens only to the intended group.
    if (!group || ::fchown(file.get(), static_cast<uid_t>(-1), *group) != 0) {
        return SharedIdentityReading::unusable("the record could not be given to the " + group_ + " group");
    }
    // The bytes are flushed before the record's name exists, so a crash does not leave that name
    // on unwritten contents. Closing is checked too, as it can report a late write error.
    if (::fchmod(file.get(), 0640) != 0 || ::fsync(file.get()) != 0 || !file.close()) {
        return SharedIdentityReading::unusable("the record could not be finished: " + errorText(errno));
    }
    // If two accounts both found no record, the first link succeeds; the second gets `EEXIST` and
    // goes on to read the winner's record.
    if (::link(temporary.c_str(), recordPath_.c_str()) == 0) {
        return SharedIdentityReading::stored(identity);
    }
    const int error = errno;
    if (error != EEXIST) {
        return SharedIdentityReading::unusable("the record could not be published: " + errorText(error));
    }
    auto again = inspect();
    if (std::holds_alternative<Missing>(again) || std::holds_alternative<DamagedOwn>(again)) {
        return SharedIdentityReading::unusable("the record changed while it was claimed");
    }
    return readingOf(std::move(again));
}

asio::awaitable<SharedIdentityReading> SharedIdentityFile::read() {
    using namespace shared_identity_file;
    auto work = [this]() -> asio::awaitable<SharedIdentityReading> { co_return readNow(); };
    auto reading = co_await asio::co_spawn(executor_, std::move(work), asio::use_awaitable);
    co_return reading;
}

asio::awaitable<SharedIdentityReading> SharedIdentityFile::claim(SharedIdentity identity) {
    using namespace shared_identity_file;
    // `identity` can be captured by reference because it lives in this coroutine's frame, which
    // stays suspended until the work is done. The object itself must also outlive the work.
    auto work = [this, &identity]() -> asio::awaitable<SharedIdentityReading> { co_return claimNow(identity); };
    auto reading = co_await asio::co_spawn(executor_, std::move(work), asio::use_awaitable);
    co_return reading;
}

} // namespace ov
