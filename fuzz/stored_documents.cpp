// The defaults document as it may sit on disk after a crash, an older or newer build, another
// process or an edit by hand, read by the stores of what it keeps besides the settings: the
// application state (through the settings store, which brings the settings to the current schema
// first), the peer records and the last computer, the two lists of approved computers and the
// computers to wake. The input is the document's bytes, written as the file in a folder of the
// run's own below the temporary folder (on /dev/shm where there is one), removed when the run
// ends; nothing else is written anywhere.
// Every store must read without crashing; what they read, written back through the same stores
// and read again by fresh ones, must keep every record and approval and read the same a second
// time (a first write may replace what cannot be kept as it is, such as text that is not UTF-8),
// and every peer record must be found again under its own peer's key.
//
// The platform library is not linked into fuzz targets (clang 14 cannot compile its std::expected
// with libstdc++ 12); the stores are plain C++ over nlohmann-json and are compiled in here.

#include "FuzzConnection.h"
#include "FuzzScratchFolder.h"

#include "core/settings/SettingsMigration.h"
#include "platform/store/JsonDocumentDesktopControlApprovalStore.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/store/JsonDocumentFilesApprovalStore.h"
#include "platform/store/JsonDocumentPeerRecordStore.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "platform/store/JsonDocumentWakeTargetStore.h"
#include "platform/store/PreferencesSuite.h"
#include "ports/testing/StoredDocumentContents.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace ov;
namespace fs = std::filesystem;

/// Runs one store operation to its end and gives its value; an exception from the store is a
/// failure of the target.
template <class T>
T run(asio::io_context& io, asio::awaitable<T> operation) {
    std::optional<T> value;
    asio::co_spawn(io, std::move(operation), [&](std::exception_ptr failure, T result) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        value = std::move(result);
    });
    io.restart();
    io.run();
    if (!value) {
        __builtin_trap();
    }
    return std::move(*value);
}

void run(asio::io_context& io, asio::awaitable<void> operation) {
    bool done = false;
    asio::co_spawn(io, std::move(operation), [&](std::exception_ptr failure) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        done = true;
    });
    io.restart();
    io.run();
    if (!done) {
        __builtin_trap();
    }
}

/// Everything the stores read from the document.
using Reading = testing::StoredDocumentContents;

const PreferencesSuite suite = PreferencesSuite::forBuild(PreferencesSuite::applicationIdentifier, std::nullopt);

/// The stores of the document, opened afresh (so that the file is read again).
struct Stores {
    explicit Stores(const fs::path& folder)
        : settings(suite, SettingsMigrator::standard(), log, folder), peers(suite, log, folder),
          files(suite, log, folder), control(suite, log, folder), wake(suite, log, folder) {}

    fuzzing::QuietLog log;
    asio::io_context io;
    JsonDocumentSettingsStore settings;
    JsonDocumentPeerRecordStore peers;
    JsonDocumentFilesApprovalStore files;
    JsonDocumentDesktopControlApprovalStore control;
    JsonDocumentWakeTargetStore wake;
};

Reading readAll(const fs::path& folder) {
    Stores stores(folder);
    auto& io = stores.io;
    Reading reading{run(io, stores.settings.applicationState()), run(io, stores.peers.allRecords()),
                    run(io, stores.peers.lastComputer()),        run(io, stores.files.approvals()),
                    run(io, stores.control.approvals()),         run(io, stores.wake.load())};
    if (JsonDocumentSettingsStore::storedApplicationState(suite, folder) != reading.state) {
        __builtin_trap();
    }
    // Each record is found again under its own peer's key.
    for (const auto& record : reading.records) {
        const auto alone = run(io, stores.peers.record(record.peer));
        if (!alone || *alone != record) {
            __builtin_trap();
        }
    }
    return reading;
}

void writeAll(const fs::path& folder, const Reading& reading) {
    Stores stores(folder);
    auto& io = stores.io;
    run(io, stores.settings.setApplicationState(reading.state));
    for (const auto& record : reading.records) {
        run(io, stores.peers.save(record));
    }
    if (reading.lastComputer) {
        run(io, stores.peers.rememberLastComputer(*reading.lastComputer));
    }
    run(io, stores.files.setApprovals(reading.files));
    run(io, stores.control.setApprovals(reading.control));
    run(io, stores.wake.save(reading.wake));
}

void writeDocument(const fs::path& folder, const std::uint8_t* data, std::size_t size) {
    const auto file = suite.userDefaults(folder)->file();
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        std::abort();
    }
    for (std::size_t at = 0; at < size;) {
        const auto written = ::write(descriptor, data + at, size - at);
        if (written <= 0) {
            std::abort();
        }
        at += static_cast<std::size_t>(written);
    }
    ::close(descriptor);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) {
        return 0;
    }
    const fuzzing::ScratchFolder folder("stored-documents");
    writeDocument(folder.path(), data, size);
    const auto first = readAll(folder.path());
    writeAll(folder.path(), first);
    const auto second = readAll(folder.path());
    writeAll(folder.path(), second);
    const auto third = readAll(folder.path());
    if (second.records.size() != first.records.size() || second.files.size() != first.files.size() ||
        second.control.size() != first.control.size() || !(third == second)) {
        __builtin_trap();
    }
    return 0;
}
