#pragma once

// The computer role's file provider contracts: each display's shared files appear in the
// computer's file browser, listed, downloaded and uploaded over a files connection.

#include "computer/core/files/FileItemIdentifier.h"
#include "computer/core/files/FilesSyncAnchor.h"
#include "core/common/EnumTokens.h"
#include "core/identity/Identifier.h"
#include "core/time/TimeSpan.h"
#include "core/time/WallClockDate.h"
#include "ports/common/PortError.h"
#include "ports/connection/ConnectionClosureCause.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/files/FilesMessage.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ov {

/// One item as the file provider presents it. `version` is the display's version bytes of the item.
struct FileProviderItem {
    FileItemIdentifier identifier;
    FileItemIdentifier parent;
    std::string name;
    bool isFolder = false;
    /// Bytes; none for folders.
    std::optional<std::uint64_t> size;
    WallClockDate created;
    WallClockDate modified;
    std::vector<std::uint8_t> version;
    bool isHidden = false;
    bool isReadOnly = false;

    friend bool operator==(const FileProviderItem&, const FileProviderItem&) = default;
};

/// One page of a folder's listing; `next` is where the next page starts, none on the last page.
struct FileProviderPage {
    std::vector<FileProviderItem> items;
    std::optional<std::uint32_t> next;

    friend bool operator==(const FileProviderPage&, const FileProviderPage&) = default;
};

/// What changed since a sync anchor, and the anchor after these changes.
struct FileProviderChanges {
    std::vector<FileProviderItem> updated;
    std::vector<FileItemIdentifier> deleted;
    FilesSyncAnchor anchor;

    friend bool operator==(const FileProviderChanges&, const FileProviderChanges&) = default;
};

/// An item the computer's user creates, before it exists on the display.
struct FileProviderTemplate {
    FileItemIdentifier parent;
    std::string name;
    bool isFolder = false;
    WallClockDate modified;

    friend bool operator==(const FileProviderTemplate&, const FileProviderTemplate&) = default;
};

/// Takes in the contents of a file being downloaded.
class FileContentSink {
public:
    virtual ~FileContentSink() = default;
    virtual asio::awaitable<void> write(std::uint64_t offset, std::vector<std::uint8_t> bytes) = 0;
};

/// Gives out the contents of a file being uploaded.
class FileContentSource {
public:
    virtual ~FileContentSource() = default;
    /// The number of bytes the source holds.
    virtual std::uint64_t length() const = 0;
    /// Up to `count` bytes from `offset`; fewer only at the end.
    virtual asio::awaitable<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t count) = 0;
};

/// A change the computer's user makes to an existing item: new contents with their modification
/// time, or a new folder and/or name.
struct FileProviderChange {
    struct Contents {
        std::shared_ptr<FileContentSource> source;
        WallClockDate modified;
    };
    struct Place {
        FileItemIdentifier parent;
        std::string name;
    };
    std::variant<Contents, Place> value;
};

/// The failures the computer's file provider reports to the system.
enum class FileProviderFailureCase {
    serverUnreachable,
    notFound,
    syncAnchorExpired,
    versionChanged,
    nameTaken,
    noSpace,
    notAllowed,
    tooLarge,
    failed,
    cancelled,
};
template <>
struct EnumTokens<FileProviderFailureCase> {
    static constexpr std::array<std::string_view, 10> tokens{"serverUnreachable", "notFound",   "syncAnchorExpired",
                                                             "versionChanged",    "nameTaken",  "noSpace",
                                                             "notAllowed",        "tooLarge",   "failed",
                                                             "cancelled"};
};

using FileProviderFailure = PortError<FileProviderFailureCase>;

/// What the computer needs to open a files connection to a display.
struct FilesConnectionRequest {
    /// The seed of this computer's connection identity, proved to the display.
    ConnectionIdentitySeed identitySeed;
    /// The display's identity key the connection must prove, when known.
    std::optional<PeerIdentityKey> pinnedKey;
    /// The display installation expected.
    std::optional<InstallationID> installationID;
    /// Where the connection delivers its events.
    asio::any_io_executor deliveryExecutor;
    /// How long opening may take.
    TimeSpan deadline;
};

/// What a computer-side files connection delivers: a files text message from the display, one
/// chunk of a file being read, or its end (the last event).
struct FilesConnectionEvent {
    struct Message {
        wire::FilesMessage message;
    };
    struct Content {
        std::uint32_t request = 0;
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    struct Closed {
        ConnectionClosureCause cause;
    };
    std::variant<Message, Content, Closed> value;
};

/// Registers the displays' shared files with the system as file-provider domains and keeps them
/// up to date.
class FileProviderDomains {
public:
    virtual ~FileProviderDomains() = default;
    virtual asio::awaitable<void> add(InstallationID display, std::string name) = 0;
    virtual asio::awaitable<void> remove(InstallationID display) = 0;
    virtual asio::awaitable<void> removeAll() = 0;
    virtual asio::awaitable<void> rename(InstallationID display, std::string name) = 0;
    virtual asio::awaitable<void> signalChanges(InstallationID display) = 0;
    virtual asio::awaitable<void> setReachable(InstallationID display, bool isReachable) = 0;
    virtual asio::awaitable<std::vector<InstallationID>> registered() = 0;
    virtual asio::awaitable<void> evict(InstallationID display, FileItemIdentifier item) = 0;
    virtual asio::awaitable<void> waitForUploads(InstallationID display) = 0;
    virtual asio::awaitable<std::optional<std::string>> userVisiblePath(InstallationID display) = 0;
    virtual bool isSupported() const = 0;
    virtual void reveal(InstallationID display) const = 0;
};

/// Answers the system's file-provider requests for one domain. Fails with `FileProviderFailure`.
class FileProviderBridge {
public:
    virtual ~FileProviderBridge() = default;
    virtual asio::awaitable<FileProviderItem> item(FileItemIdentifier identifier) = 0;
    virtual asio::awaitable<FileProviderPage> page(FileItemIdentifier folder, std::uint32_t start) = 0;
    virtual asio::awaitable<FileProviderChanges> changes(FilesSyncAnchor since) = 0;
    virtual asio::awaitable<FilesSyncAnchor> currentAnchor() = 0;
    virtual asio::awaitable<FileProviderItem> fetch(FileItemIdentifier identifier,
                                                    std::shared_ptr<FileContentSink> into) = 0;
    virtual asio::awaitable<FileProviderItem> create(FileProviderTemplate item,
                                                     std::shared_ptr<FileContentSource> contents) = 0;
    virtual asio::awaitable<FileProviderItem> modify(FileItemIdentifier identifier, std::vector<std::uint8_t> version,
                                                     FileProviderChange change) = 0;
    virtual asio::awaitable<void> remove(FileItemIdentifier identifier, std::vector<std::uint8_t> version) = 0;
};

/// A table of the display's file items.
class FileItemTable {
public:
    virtual ~FileItemTable() = default;
    virtual asio::awaitable<std::optional<FileProviderItem>> item(FileItemIdentifier identifier) = 0;
    virtual asio::awaitable<void> store(std::vector<FileProviderItem> items) = 0;
    virtual asio::awaitable<void> remove(std::vector<FileItemIdentifier> identifiers) = 0;
    virtual asio::awaitable<void> clear() = 0;
};

/// The computer's end of one files connection, delivering `FilesConnectionEvent` values.
class ComputerFilesConnection {
public:
    virtual ~ComputerFilesConnection() = default;
    /// The display's identity key as the connection proved it.
    virtual const PeerIdentityKey& provenKey() const = 0;
    virtual InstallationID installationID() const = 0;
    virtual void send(wire::FilesMessage message) = 0;
    virtual void sendContent(std::uint32_t request, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    virtual asio::awaitable<FilesConnectionEvent> nextEvent() = 0;
    virtual void close() = 0;
};

} // namespace ov

template <>
struct std::hash<ov::FileProviderItem> {
    std::size_t operator()(const ov::FileProviderItem& item) const noexcept {
        std::size_t seed = ov::hashValues(item.identifier, item.parent, item.name, item.isFolder, item.created,
                                          item.modified, item.isHidden, item.isReadOnly);
        ov::hashCombine(seed, item.size ? *item.size + 1 : 0);
        ov::hashRange(seed, item.version);
        return seed;
    }
};
template <>
struct std::hash<ov::FileProviderFailureCase> : ov::TokenHash<ov::FileProviderFailureCase> {};
