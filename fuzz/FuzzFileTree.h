#pragma once
// The file tree the files connection target serves, built the same way by the target and by the
// seed writer, so that the seeds' requests name items that are there: their ids and versions are
// read from this very tree. The home volume (id 1) holds:
//   docs/            note.txt ("hello"), draft.txt (600 bytes), archive/ (empty), .hidden
//   big.bin          300,000 bytes: a whole read takes two pieces of the read pump
//   photos/2024/     a.jpg, b.jpg
//   empty/

#include "ports/files/FileTreeRecords.h"
#include "ports/testing/FakeFileTree.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ov::fuzzing {

inline std::string patternedText(std::size_t n, unsigned char seed) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>(seed + i * 7);
    }
    return text;
}

inline std::shared_ptr<testing::FakeFileTree> populatedFileTree() {
    constexpr auto home = FileTreeVolume::homeID;
    constexpr std::int64_t modified = 1'700'000'000'000'000'000;
    auto tree = std::make_shared<testing::FakeFileTree>();
    tree->addFolder(home, {"docs"});
    tree->addFile(home, {"docs", "note.txt"}, "hello", modified);
    tree->addFile(home, {"docs", "draft.txt"}, patternedText(600, 3), modified);
    tree->addFolder(home, {"docs", "archive"});
    tree->addFile(home, {"docs", ".hidden"}, "h", modified);
    tree->addFile(home, {"big.bin"}, std::string(300'000, 'b'), modified);
    tree->addFile(home, {"photos", "2024", "a.jpg"}, patternedText(64, 7), modified);
    tree->addFile(home, {"photos", "2024", "b.jpg"}, patternedText(64, 9), modified);
    tree->addFolder(home, {"empty"});
    return tree;
}

} // namespace ov::fuzzing
