#include "TestComputerFiles.h"

#include "wire/files/FilesLimits.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace ov::testcomputer {
namespace {

using wire::FilesMessage;
using wire::FilesReply;
using wire::FilesRequest;

std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < path.size()) {
        const auto end = std::min(path.find('/', at), path.size());
        if (end > at) {
            names.push_back(path.substr(at, end - at));
        }
        at = end + 1;
    }
    return names;
}

class Client {
public:
    Client(computer::TestComputerConnection& files, std::uint32_t root) : files_(files), root_(root) {}

    /// The reply to `id`, with the chunks of a read gathered in `content`.
    FilesReply await(std::uint32_t id, std::string* content = nullptr) {
        for (;;) {
            auto received = files_.receiveFiles();
            if (auto* chunk = std::get_if<computer::TestComputerConnection::ReceivedFileContent>(&received)) {
                if (content && chunk->header.request == id) {
                    content->append(reinterpret_cast<const char*>(chunk->bytes.data()), chunk->bytes.size());
                }
                continue;
            }
            const auto& message = std::get<FilesMessage>(received);
            if (const auto* reply = std::get_if<FilesReply>(&message.value); reply && reply->id == id) {
                return *reply;
            }
            if (const auto* changed = std::get_if<wire::FilesChanged>(&message.value)) {
                changes.push_back(*changed);
            }
        }
    }
    FilesReply request(FilesRequest::Operation operation, std::string* content = nullptr) {
        return await(send(std::move(operation)), content);
    }
    /// Sends a request without waiting for its answer; its identifier.
    std::uint32_t send(FilesRequest::Operation operation) {
        const auto id = ++lastID_;
        files_.sendFiles(FilesMessage{FilesRequest{id, std::move(operation)}});
        return id;
    }
    /// The next reply to one of `waiting`, whose chunks are passed over.
    FilesReply awaitAny(const std::set<std::uint32_t>& waiting) {
        for (;;) {
            auto received = files_.receiveFiles();
            const auto* message = std::get_if<FilesMessage>(&received);
            if (message == nullptr) {
                continue;
            }
            if (const auto* reply = std::get_if<FilesReply>(&message->value); reply && waiting.contains(reply->id)) {
                return *reply;
            }
            if (const auto* changed = std::get_if<wire::FilesChanged>(&message->value)) {
                changes.push_back(*changed);
            }
        }
    }
    /// Every item of the folder, page by page.
    std::optional<std::vector<wire::FileItem>> list(const wire::FileAddress& folder) {
        std::vector<wire::FileItem> items;
        std::optional<std::uint32_t> cursor;
        do {
            const auto reply = request(FilesRequest::List{folder, cursor});
            if (reply.outcome != wire::WireFileOutcome::ok || !reply.items) {
                fmt::print("files list refused: {}\n", wire::toToken(reply.outcome));
                return std::nullopt;
            }
            items.insert(items.end(), reply.items->begin(), reply.items->end());
            cursor = reply.next;
        } while (cursor);
        return items;
    }
    /// The address and item of a path, found by listing from the root.
    std::optional<std::pair<wire::FileAddress, std::optional<wire::FileItem>>> resolve(const std::string& path) {
        wire::FileAddress address{root_, {}, 0};
        std::optional<wire::FileItem> item;
        for (const auto& name : namesOf(path)) {
            const auto items = list(address);
            if (!items) {
                return std::nullopt;
            }
            const auto found = std::find_if(items->begin(), items->end(), [&](const auto& i) { return i.name == name; });
            if (found == items->end()) {
                fmt::print("files: no {} in the listing\n", name);
                return std::nullopt;
            }
            address.path.push_back(name);
            address.item = found->id;
            item = *found;
        }
        return std::pair{address, item};
    }

    std::vector<wire::FilesChanged> changes;

private:
    computer::TestComputerConnection& files_;
    std::uint32_t root_;
    std::uint32_t lastID_ = 0;
};

/// Reads the file at `path` whole `times` times over, a few reads waiting at a time, and prints how
/// they were answered; whether every read was.
bool readOverAndOver(Client& client, const std::string& path, int times, int readsAtOnce) {
    // Another program may have put something else under the name for a moment: look again.
    std::optional<std::pair<wire::FileAddress, std::optional<wire::FileItem>>> file;
    const auto lookingUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(file && file->second && file->second->size) && std::chrono::steady_clock::now() < lookingUntil) {
        file = client.resolve(path);
    }
    if (!file || !file->second || !file->second->size) {
        fmt::print("files: \"{}\" is not a file\n", path);
        return false;
    }
    const auto length =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(*file->second->size, wire::FilesLimits::maximumReadLength));
    const FilesRequest::Read read{file->first, file->second->version, 0, length};
    std::set<std::uint32_t> waiting;
    std::map<std::string, int> outcomes;
    int sent = 0;
    while (sent < times || !waiting.empty()) {
        while (sent < times && waiting.size() < static_cast<std::size_t>(readsAtOnce)) {
            waiting.insert(client.send(read));
            ++sent;
        }
        const auto reply = client.awaitAny(waiting);
        waiting.erase(reply.id);
        ++outcomes[std::string(wire::toToken(reply.outcome))];
    }
    std::string counts;
    for (const auto& [outcome, count] : outcomes) {
        counts += fmt::format("{}{} {}", counts.empty() ? "" : ", ", outcome, count);
    }
    fmt::print("read \"{}\" {} times, every read answered: {}\n", path, times, counts);
    std::fflush(stdout);
    return true;
}

/// Reads a file that is not there for `seconds`, as fast as the display answers, and prints how
/// many reads were refused and how fast; whether every read was answered.
bool floodWithRefusedReads(Client& client, std::uint32_t root, const std::string& path, int seconds, int readsAtOnce) {
    const std::uint8_t anyVersion[] = {1};
    const FilesRequest::Read read{wire::FileAddress{root, namesOf(path), 0}, *wire::FileVersion::make(anyVersion), 0, 1};
    std::set<std::uint32_t> waiting;
    std::map<std::string, int> outcomes;
    long sent = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until || !waiting.empty()) {
        while (std::chrono::steady_clock::now() < until && waiting.size() < static_cast<std::size_t>(readsAtOnce)) {
            waiting.insert(client.send(read));
            ++sent;
        }
        const auto reply = client.awaitAny(waiting);
        waiting.erase(reply.id);
        ++outcomes[std::string(wire::toToken(reply.outcome))];
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string counts;
    for (const auto& [outcome, count] : outcomes) {
        counts += fmt::format("{}{} {}", counts.empty() ? "" : ", ", outcome, count);
    }
    fmt::print("sent {} reads of a file that is not there in {:.1f} s ({:.0f} a second), every one answered: {}\n",
               sent, took, static_cast<double>(sent) / took, counts);
    std::fflush(stdout);
    return true;
}

} // namespace

int runFilesScript(computer::TestComputerConnection& files, const FilesScript& script) {
    std::optional<wire::FilesAccessState::Allowed> allowed;
    bool asked = false;
    for (;;) {
        auto received = files.receiveFiles();
        const auto* message = std::get_if<FilesMessage>(&received);
        const auto* state = message ? std::get_if<wire::FilesAccessState>(&message->value) : nullptr;
        if (!state) {
            continue;
        }
        if (std::holds_alternative<wire::FilesAccessState::AwaitingApproval>(state->state)) {
            fmt::print("files access awaiting approval\n");
            std::fflush(stdout);
            continue;
        }
        if (std::holds_alternative<wire::FilesAccessState::Denied>(state->state)) {
            fmt::print("files access denied\n");
            return 2;
        }
        if (std::holds_alternative<wire::FilesAccessState::NotShared>(state->state)) {
            fmt::print("files access not shared\n");
            if (asked) {
                return 2;
            }
            // A computer asks once it was told the files are not shared with it.
            files.sendFiles(FilesMessage{wire::FilesAsk{}});
            fmt::print("sent a files ask\n");
            asked = true;
            continue;
        }
        allowed = std::get<wire::FilesAccessState::Allowed>(state->state);
        break;
    }
    fmt::print("files access allowed with {} roots\n", allowed->roots.size());
    const auto home = std::find_if(allowed->roots.begin(), allowed->roots.end(),
                                   [](const auto& root) { return root.kind == wire::WireFileRootKind::home; });
    if (home == allowed->roots.end()) {
        fmt::print("files: no home root\n");
        return 1;
    }
    Client client(files, home->id);
    int status = 0;
    for (const auto& path : script.lists) {
        const auto folder = client.resolve(path);
        const auto items = folder ? client.list(folder->first) : std::nullopt;
        if (!items) {
            status = 1;
            continue;
        }
        fmt::print("listed \"{}\": {} items\n", path, items->size());
        for (const auto& item : *items) {
            fmt::print("  {} {}\n", item.kind == wire::WireFileItemKind::folder ? "folder" : "file", item.name);
        }
    }
    for (const auto& [path, local] : script.reads) {
        if (script.readTimes > 1) {
            status = readOverAndOver(client, path, script.readTimes, script.readsAtOnce) ? status : 1;
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        const auto file = client.resolve(path);
        if (!file || !file->second || !file->second->size) {
            status = 1;
            continue;
        }
        std::string bytes;
        const auto size = *file->second->size;
        std::uint64_t offset = 0;
        bool failed = false;
        while (offset < size) {
            const auto length = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(size - offset, wire::FilesLimits::maximumReadLength));
            const auto reply =
                client.request(FilesRequest::Read{file->first, file->second->version, offset, length}, &bytes);
            if (reply.outcome != wire::WireFileOutcome::ok || !reply.length || *reply.length == 0) {
                fmt::print("files read refused: {}\n", wire::toToken(reply.outcome));
                std::fflush(stdout);
                failed = true;
                break;
            }
            offset += *reply.length;
        }
        std::ofstream(local, std::ios::binary | std::ios::trunc) << bytes;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        fmt::print("read \"{}\": {} bytes to {} in {} ms\n", path, bytes.size(), local, took.count());
        status = failed ? 1 : status;
    }
    if (script.refusedReadSeconds > 0) {
        status = floodWithRefusedReads(client, home->id, script.refusedPath, script.refusedReadSeconds, script.readsAtOnce) ? status : 1;
    }
    for (const auto& [local, path] : script.uploads) {
        std::ifstream in(local, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto names = namesOf(path);
        if (names.empty()) {
            status = 1;
            continue;
        }
        const auto name = names.back();
        names.pop_back();
        std::string parentPath;
        for (const auto& n : names) {
            parentPath += (parentPath.empty() ? "" : "/") + n;
        }
        const auto parent = client.resolve(parentPath);
        if (!parent) {
            status = 1;
            continue;
        }
        const auto modified = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const auto begun = client.request(FilesRequest::Upload{parent->first, name, bytes.size(), modified, std::nullopt});
        if (begun.outcome != wire::WireFileOutcome::ok) {
            fmt::print("files upload refused: {}\n", wire::toToken(begun.outcome));
            status = 1;
            continue;
        }
        for (std::size_t at = 0; at < bytes.size(); at += wire::FileContentHeader::preferredChunkLength) {
            const auto count = std::min(bytes.size() - at, wire::FileContentHeader::preferredChunkLength);
            files.sendFileContent(wire::FileContentHeader{begun.id, at},
                                  std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, count));
        }
        const auto committed = client.request(FilesRequest::Commit{begun.id});
        if (committed.outcome != wire::WireFileOutcome::ok || !committed.item) {
            fmt::print("files commit refused: {}\n", wire::toToken(committed.outcome));
            status = 1;
            continue;
        }
        fmt::print("uploaded {} as \"{}\": {} bytes\n", local, path, committed.item->size.value_or(0));
    }
    if (script.waitChangeSeconds > 0) {
        const auto wanted = script.changeFolder ? std::optional(namesOf(*script.changeFolder)) : std::nullopt;
        const auto names = [&](const wire::FilesChanged& note) {
            const auto* folders = std::get_if<wire::FilesChanged::Folders>(&note.scope);
            return !wanted || !folders ||
                   std::any_of(folders->folders.begin(), folders->folders.end(),
                               [&](const auto& folder) { return folder.path == *wanted; });
        };
        const auto describe = [](const wire::FilesChanged& note) {
            std::string scope = "all";
            if (const auto* folders = std::get_if<wire::FilesChanged::Folders>(&note.scope)) {
                scope.clear();
                for (const auto& folder : folders->folders) {
                    std::string joined;
                    for (const auto& n : folder.path) {
                        joined += "/" + n;
                    }
                    scope += (scope.empty() ? "" : ", ") + (joined.empty() ? std::string("/") : joined);
                }
            }
            return fmt::format("change note {}: {}", note.counter, scope);
        };
        for (const auto& note : client.changes) {
            fmt::print("earlier {}\n", describe(note));
        }
        for (int count = 0; count < std::max(script.changeCount, 1); ++count) {
            fmt::print("waiting for a change note\n");
            std::fflush(stdout);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(script.waitChangeSeconds);
            bool noted = false;
            while (!noted && std::chrono::steady_clock::now() < deadline) {
                try {
                    auto received = files.receiveFiles();
                    const auto* message = std::get_if<FilesMessage>(&received);
                    if (const auto* state = message ? std::get_if<wire::FilesAccessState>(&message->value) : nullptr) {
                        if (const auto* again = std::get_if<wire::FilesAccessState::Allowed>(&state->state)) {
                            fmt::print("files access allowed again with {} roots, {} epoch\n", again->roots.size(),
                                       again->epoch == allowed->epoch ? "the same" : "another");
                        } else {
                            fmt::print("files access changed\n");
                        }
                        std::fflush(stdout);
                    }
                    const auto* changed = message ? std::get_if<wire::FilesChanged>(&message->value) : nullptr;
                    if (changed) {
                        fmt::print("{}\n", describe(*changed));
                        std::fflush(stdout);
                        noted = names(*changed);
                    }
                } catch (const std::exception&) {
                    break;
                }
            }
            if (!noted) {
                fmt::print("no change note\n");
                status = 1;
                break;
            }
        }
    }
    return status;
}

} // namespace ov::testcomputer
