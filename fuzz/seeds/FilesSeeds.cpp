// Seeds of the files targets: every request operation for the message reader, and conversations
// of a computer with the files connection target whose requests name the items of the target's
// own tree (FuzzFileTree.h), read from that tree: lists, item answers, whole and partial reads
// through the read pump, uploads that make and replace files, folders, renames, the trash and the
// change notes they cause, cancels, and the ask for access.

#include "../FuzzConnection.h"
#include "../FuzzFileTree.h"

#include "SeedKit.h"

#include "transport/sealing/RecordSealer.h"
#include "wire/files/FileContent.h"
#include "wire/files/FileVersion.h"
#include "wire/files/FilesAsk.h"
#include "wire/files/FilesMessage.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::seeds {

namespace {

using R = wire::FilesRequest;
using Path = std::vector<std::string>;

constexpr std::uint32_t home = FileTreeVolume::homeID;
constexpr std::int64_t modified = 1'700'000'000'000'000'000;

/// The items of the target's tree, by path.
class TreeFacts {
public:
    TreeFacts() : tree_(fuzzing::populatedFileTree()) {}

    FileTreeItem item(const Path& path) const {
        auto item = tree_->itemAt(home, path);
        if (!item) {
            throw std::runtime_error("the files target's tree has no " + (path.empty() ? "top" : path.back()));
        }
        return *item;
    }
    wire::FileAddress address(const Path& path) const { return {home, path, path.empty() ? 0 : item(path).id}; }
    wire::FileVersion version(const Path& path) const {
        auto version = wire::FileVersion::make(item(path).version);
        if (!version) {
            throw std::runtime_error("a version of the files target's tree does not travel");
        }
        return *version;
    }

private:
    std::shared_ptr<testing::FakeFileTree> tree_;
};

/// What a computer says on the files connection, and the points where it waits for the display's
/// answers before it goes on.
class Conversation {
public:
    Conversation& request(std::uint32_t id, R::Operation operation) {
        return say(wire::FilesMessage{R{id, std::move(operation)}}.encoded());
    }
    Conversation& content(std::uint32_t upload, std::uint64_t offset, const Bytes& bytes) {
        say(wire::FileContentHeader{upload, offset}.messagePrefix(bytes.size()));
        return say(bytes);
    }
    Conversation& ask() { return say(wire::FilesMessage{wire::FilesAsk{}}.encoded()); }
    Conversation& say(const Bytes& bytes) {
        append(stream_, bytes);
        return *this;
    }
    Conversation& wait() {
        waits_.push_back(stream_.size());
        return *this;
    }

    const Bytes& stream() const noexcept { return stream_; }
    const std::vector<std::size_t>& waits() const noexcept { return waits_; }

private:
    Bytes stream_;
    std::vector<std::size_t> waits_;
};

std::size_t sealedLength(std::size_t plaintext) {
    RecordSealer sealer(fuzzing::displayKeys().receiving, KeyUpdateLimits::standard());
    return sealer.seal(Bytes(plaintext, 0)).bytes.size();
}

/// The input of the files connection target for a conversation (FuzzConnection.h): sealed records
/// that end just after each wait (at the next eight, as the target's records are measured), and
/// receives no longer than the shortest sealed record, so that no receive completes two records and
/// the service's disk work runs at each wait. The input's length is even when access is allowed at
/// once, odd when the computer must ask.
Bytes connectionInput(const Conversation& conversation, bool allowedAtOnce) {
    constexpr std::size_t longest = 255 * 8;
    const auto& stream = conversation.stream();
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    const auto cut = [&](std::size_t end) {
        while (end - at > longest) {
            at += longest;
            ends.push_back(at);
        }
        if (end > at) {
            ends.push_back(end);
            at = end;
        }
    };
    for (const auto wait : conversation.waits()) {
        const auto end = std::min((wait + 7) / 8 * 8, stream.size());
        if (end <= at && wait > 0) {
            throw std::runtime_error("two waits of a files conversation fall in one record");
        }
        cut(end);
    }
    cut(stream.size());
    // One more record turns the length's parity: the first one long enough gives up its first eight.
    if ((1 + ends.size() + stream.size()) % 2 != (allowedAtOnce ? 0U : 1U)) {
        std::size_t begin = 0;
        bool split = false;
        for (std::size_t index = 0; index < ends.size() && !split; ++index) {
            if (ends[index] - begin >= 16) {
                ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(index), begin + 8);
                split = true;
            }
            begin = ends[index];
        }
        if (!split) {
            throw std::runtime_error("a files conversation is too short to turn its length's parity");
        }
    }
    std::size_t shortest = SIZE_MAX;
    std::size_t begin = 0;
    for (const auto end : ends) {
        shortest = std::min(shortest, sealedLength(end - begin));
        begin = end;
    }
    const std::size_t steps = std::min<std::size_t>((shortest - 1) / 37, 127);
    Bytes input{static_cast<std::uint8_t>(steps << 1U | 1U)};
    begin = 0;
    for (std::size_t index = 0; index < ends.size(); ++index) {
        const std::size_t length = ends[index] - begin;
        input.push_back(index + 1 == ends.size() ? 255 : static_cast<std::uint8_t>(length / 8));
        input.insert(input.end(), stream.begin() + static_cast<std::ptrdiff_t>(begin),
                     stream.begin() + static_cast<std::ptrdiff_t>(ends[index]));
        begin = ends[index];
    }
    return input;
}

/// One request of every operation, each naming items of the tree.
std::vector<R> everyFilesRequest(const TreeFacts& tree) {
    const Path note{"docs", "note.txt"};
    const Path draft{"docs", "draft.txt"};
    std::vector<R> requests{
        {1, R::List{tree.address({"docs"}), std::nullopt}},
        {2, R::Stat{tree.address(note)}},
        {3, R::Read{tree.address(note), tree.version(note), 0, 4096}},
        {4, R::Upload{tree.address({"docs"}), "draft.txt", 40, modified,
                      R::Replaced{tree.item(draft).id, tree.version(draft)}}},
        {5, R::Commit{4}},
        {6, R::Folder{tree.address({"docs"}), "New folder"}},
        {7, R::Rename{tree.address(note),
                      R::Destination{{"docs", "archive"}, tree.item({"docs", "archive"}).id, "old note.txt"}}},
        {8, R::Trash{tree.address({"photos", "2024", "a.jpg"}), tree.version({"photos", "2024", "a.jpg"})}},
        {9, R::Cancel{3}},
    };
    if (requests.size() != std::variant_size_v<R::Operation>) {
        throw std::runtime_error("a files operation has no seed");
    }
    return requests;
}

void writeConnectionSeeds(SeedFolder& seeds, const TreeFacts& tree) {
    const Path note{"docs", "note.txt"};
    const Path draft{"docs", "draft.txt"};
    const Path big{"big.bin"};
    const auto write = [&](const std::string& name, const Conversation& conversation, bool allowedAtOnce = true) {
        seeds.write("files_connection", name, connectionInput(conversation, allowedAtOnce));
    };

    Conversation browse;
    browse.request(1, R::List{tree.address({}), std::nullopt})
        .request(2, R::List{tree.address({"docs"}), std::nullopt})
        .request(3, R::List{tree.address({"photos", "2024"}), 0})
        .request(4, R::List{tree.address({"empty"}), std::nullopt})
        .request(5, R::Stat{tree.address(note)})
        .request(6, R::Stat{tree.address({})})
        .request(7, R::Stat{tree.address({"photos"})});
    write("browse", browse);
    // The same before access: a request too early ends the connection.
    write("browse_before_access", browse, false);

    Conversation reads;
    reads.request(1, R::Read{tree.address(note), tree.version(note), 0, 4096})
        .request(2, R::Read{tree.address(big), tree.version(big), 0, 300'000})
        .request(3, R::Read{tree.address(draft), tree.version(draft), 100, 200})
        // A version the file no longer has.
        .request(4, R::Read{tree.address(draft), tree.version(note), 0, 10});
    write("reads", reads);

    Conversation cancelledRead;
    cancelledRead.request(1, R::Read{tree.address(big), tree.version(big), 4096, 200'000}).request(2, R::Cancel{1});
    write("read_cancelled", cancelledRead);

    Conversation upload;
    upload.request(1, R::Upload{tree.address({"docs"}), "report.txt", 40, modified, std::nullopt})
        .wait()
        .content(1, 0, patterned(40, 1))
        .request(2, R::Commit{1})
        .wait()
        .request(3, R::List{tree.address({"docs"}), std::nullopt});
    write("upload", upload);

    Conversation replacing;
    replacing
        .request(1, R::Upload{tree.address({"docs"}), "draft.txt", 600, modified,
                              R::Replaced{tree.item(draft).id, tree.version(draft)}})
        .wait()
        .content(1, 0, patterned(300, 2))
        .content(1, 300, patterned(300, 3))
        .request(2, R::Commit{1})
        .wait()
        .request(3, R::Stat{tree.address({"docs"})});
    write("upload_replacing", replacing);

    Conversation abandoned;
    abandoned.request(1, R::Upload{tree.address({"empty"}), "part.bin", 100, modified, std::nullopt})
        .wait()
        .content(1, 0, patterned(50, 4))
        .request(2, R::Cancel{1})
        .wait()
        .request(3, R::Upload{tree.address({"empty"}), "short.bin", 10, modified, std::nullopt})
        .wait()
        .content(3, 0, patterned(4, 5))
        // Committed before all its bytes came.
        .request(4, R::Commit{3});
    write("uploads_abandoned", abandoned);

    // Changes one after another: the first note goes at once, the later ones a second apart.
    Conversation edits;
    edits.request(1, R::List{tree.address({"docs"}), std::nullopt})
        .wait()
        .request(2, R::Folder{tree.address({"docs"}), "New folder"})
        .wait()
        .request(3, R::Rename{tree.address(note),
                              R::Destination{{"docs", "archive"}, tree.item({"docs", "archive"}).id, "old note.txt"}})
        .wait()
        .request(4, R::Trash{tree.address(draft), tree.version(draft)})
        .wait()
        .request(5, R::Trash{tree.address({"photos"}), std::nullopt})
        .wait()
        .request(6, R::List{tree.address({"docs"}), std::nullopt});
    write("edits_and_change_notes", edits);

    Conversation asking;
    asking.ask()
        .wait()
        .request(1, R::List{tree.address({}), std::nullopt})
        .request(2, R::Read{tree.address(note), tree.version(note), 0, 5});
    write("ask_then_browse", asking, false);

    Conversation everything;
    std::uint32_t id = 10;
    for (const auto& request : everyFilesRequest(tree)) {
        everything.request(request.id + id, [&] {
            auto operation = request.operation;
            if (auto* commit = std::get_if<R::Commit>(&operation)) {
                commit->upload += id;
            } else if (auto* cancel = std::get_if<R::Cancel>(&operation)) {
                cancel->request += id;
            }
            return operation;
        }());
        if (std::holds_alternative<R::Upload>(request.operation)) {
            everything.wait().content(request.id + id, 0, patterned(40, 1));
        }
        everything.wait();
    }
    write("every_request", everything);
}

} // namespace

void writeFilesSeeds(SeedFolder& seeds) {
    const TreeFacts tree;
    for (const auto& request : everyFilesRequest(tree)) {
        const auto encoded = wire::FilesMessage{request}.encoded();
        const auto name = "request_" + std::string(R::name(request.operation));
        Conversation alone;
        alone.say(encoded);
        seeds.write("files_connection", name, connectionInput(alone, true));
        seeds.write("files_message", name, Bytes(encoded.begin() + 6, encoded.end()));
    }
    writeConnectionSeeds(seeds, tree);
}

} // namespace ov::seeds
