#include "platform/files/FileTreeTestSupport.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/PosixRoot.h"
#include "ports/files/FileTreeAccessContract.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ov::testing {
namespace {

namespace fs = std::filesystem;

/// The smallest tree access over one POSIX root, so that the root meets the same contract as the
/// fake that services test against.
class OneRootTree final : public FileTreeAccess {
public:
    OneRootTree(fs::path top, fs::path trash) : root_(std::move(top), std::nullopt), trash_(std::move(trash)) {}

    std::vector<FileTreeVolume> volumes(bool) override { return {FileTreeVolume{.id = FileTreeVolume::homeID}}; }
    AsyncQueue<std::monostate> volumeChanges() override { return AsyncQueue<std::monostate>(); }
    std::vector<FileTreeItem> list(const FileTreeLocation& folder) override { return root_.list(folder); }
    FileTreeItem stat(const FileTreeLocation& location) override { return root_.stat(location); }
    std::shared_ptr<FileTreeReader> openForReading(const FileTreeLocation& file, const FileTreeVersion& version) override {
        return root_.openForReading(file, version);
    }
    std::shared_ptr<FileTreeUpload> beginUpload(const FileTreeLocation& folder, const FileItemName& name,
                                                std::uint64_t size, std::int64_t modified,
                                                const std::optional<FileTreeReplacement>& replacing) override {
        return root_.beginUpload(folder, name, size, modified, replacing);
    }
    FileTreeItem makeFolder(const FileTreeLocation& parent, const FileItemName& name) override {
        return root_.makeFolder(parent, name);
    }
    FileTreeItem rename(const FileTreeLocation& item, const FileTreeLocation& destination,
                        const FileItemName& name) override {
        return root_.rename(item, destination, name);
    }
    void trash(const FileTreeLocation& item, const std::optional<FileTreeVersion>& version) override {
        root_.trash(item, version, trash_.remover());
    }
    std::shared_ptr<FileTreeWatch> watch(const std::vector<FileTreeVolume>&, ChangeHandler) override { return nullptr; }
    void readGuardedFolders(bool) override {}

private:
    PosixRoot root_;
    FreedesktopTrash trash_;
};

struct PosixRootHarness {
    TemporaryFolder folder;
    fs::path top = folder.path() / "shared";
    OneRootTree access{(fs::create_directories(top), top), folder.path() / "Trash"};

    FileTreeAccess& tree() { return access; }
    std::uint32_t volume() const { return FileTreeVolume::homeID; }
    fs::path pathOf(const std::vector<std::string>& names) const {
        auto path = top;
        for (const auto& name : names) {
            path /= name;
        }
        return path;
    }
    FileTreeLocation locationOf(const std::vector<std::string>& names) const {
        return FileTreeLocation{volume(), FilePath::make(names).value(), inodeOf(pathOf(names))};
    }
    FileTreeLocation addFolder(const std::vector<std::string>& names) {
        fs::create_directories(pathOf(names));
        return locationOf(names);
    }
    FileTreeLocation addFile(const std::vector<std::string>& names, const std::string& contents) {
        fs::create_directories(pathOf(names).parent_path());
        writeFile(pathOf(names), contents);
        return locationOf(names);
    }
    FileTreeLocation replaceFile(const std::vector<std::string>& names, const std::string& contents) {
        auto staged = pathOf(names);
        staged += ".staged";
        writeFile(staged, contents);
        fs::rename(staged, pathOf(names));
        return locationOf(names);
    }
    void changeFile(const std::vector<std::string>& names, const std::string& contents) {
        writeFile(pathOf(names), contents);
    }
    std::optional<std::string> contents(const std::vector<std::string>& names) {
        if (!fs::is_regular_file(fs::symlink_status(pathOf(names)))) {
            return std::nullopt;
        }
        return readFile(pathOf(names));
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(PosixRoot, FileTreeAccessContract, ::testing::Types<PosixRootHarness>);

} // namespace
} // namespace ov::testing
