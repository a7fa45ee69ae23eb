// The publishers' guide (doc/publishing-updates.md) runs its worked example as written: the key,
// the archive and the feed its commands make are what the program's own readers accept, and the
// version installs where the guide says.

#include "updates/UpdateFeedConfiguration.h"
#include "updates/engine/ArchiveSignature.h"
#include "updates/engine/ArchiveUnpacker.h"
#include "updates/engine/FeedDocument.h"
#include "updates/engine/InstallTree.h"
#include "updates/support/TestArchives.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>

namespace ov::publishing_guide_test {
namespace {

namespace fs = std::filesystem;
using updates::testing::readFile;

/// The shell blocks of the guide's worked example, in order, as one script.
std::string workedExample(const std::string& guide) {
    const auto start = guide.find("\n## Worked example\n");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = guide.find("\n## ", start + 1);
    const std::string section = guide.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string script;
    constexpr std::string_view open = "```sh\n";
    for (auto at = section.find(open); at != std::string::npos; at = section.find(open, at)) {
        at += open.size();
        const auto close = section.find("\n```", at);
        if (close == std::string::npos) {
            break;
        }
        script += section.substr(at, close - at) + "\n";
        at = close;
    }
    return script;
}

class PublishingGuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("publishing-guide-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "built");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(PublishingGuideTest, TheWorkedExampleMakesAnUpdateTheProgramAcceptsAndInstalls) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the openssl command (package openssl) is missing: the guide's example is not run";
    }
    const std::string guide = readFile(fs::path(ORVANE_DOC_FOLDER) / "publishing-updates.md");
    const std::string script = workedExample(guide);
    ASSERT_NE(script.find("openssl genpkey"), std::string::npos) << "the worked example is not found in the guide";

    // The program as a build leaves it: an executable with its acknowledgements beside it.
    const auto program = folder / "built" / "orvane";
    std::ofstream(program) << "#!/bin/sh\necho orvane 0.2.0\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(folder / "built" / "orvane-acknowledgements.json") << "[]";
    std::ofstream(folder / "example.sh") << script;
    const auto command =
        fmt::format("cd '{}' && PROGRAM='{}' /bin/sh -e example.sh", folder.string(), program.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << script;

    // The feed: one item of the example's version, its archive's address, length and signature.
    const auto feed = updates::FeedDocument::read(readFile(folder / "feed.xml"));
    ASSERT_EQ(feed.failure, std::nullopt);
    ASSERT_EQ(feed.items.size(), 1u);
    const auto& item = feed.items[0];
    const auto archive = folder / "orvane-0.2.0-7.tar.gz";
    EXPECT_EQ(item.version, "7");
    EXPECT_EQ(item.displayVersion, "0.2.0");
    EXPECT_EQ(item.url, "https://updates.example.org/orvane/orvane-0.2.0-7.tar.gz");
    EXPECT_EQ(item.length, fs::file_size(archive));
    EXPECT_FALSE(item.isInformationOnly);
    const auto version = updates::feedItemVersion(item.version, item.displayVersion);
    ASSERT_TRUE(version);
    EXPECT_GT(*version, *AppVersion::parse("0.1.0", "1")) << "offered to the program as built today";

    // The manifest's feed and key switch updates on, and the key verifies the archive's signature.
    const auto manifest = folder / "release" / "share" / "orvane" / "orvane-manifest.json";
    const auto written = nlohmann::json::parse(readFile(manifest));
    const auto configuration = updates::UpdateFeedConfiguration::make(written.at("updateFeed").get<std::string>(),
                                                                      written.at("updatePublicKey").get<std::string>());
    ASSERT_TRUE(configuration);
    EXPECT_TRUE(configuration->problems(updates::UpdateHostFacts::ofManifest(manifest)).empty());
    EXPECT_EQ(configuration->feedURL(), "https://updates.example.org/orvane/feed.xml");
    const auto key = updates::ArchiveSignature::key(written.at("updatePublicKey").get<std::string>());
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(updates::ArchiveSignature::check(archive, item.signature, *key), std::nullopt);
    // One byte changed after signing: refused.
    std::string bytes = readFile(archive);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    const std::span changed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_NE(updates::ArchiveSignature::check(changed, item.signature, *key), std::nullopt);

    // The guide's manifest is the program's own, with the version, the build and the two entries.
    const auto own = nlohmann::json::parse(readFile(fs::path(ORVANE_APP_FOLDER) / "orvane-manifest.json"));
    for (const auto& [name, value] : own.items()) {
        ASSERT_TRUE(written.contains(name)) << name;
        if (name != "version" && name != "build" && name != "updateFeed" && name != "updatePublicKey") {
            EXPECT_EQ(written.at(name), value) << name;
        }
    }

    // Unpacked and installed as the engine does it: into the version folder the guide names.
    updates::InstallTree tree(folder / "home" / "share" / "orvane", folder / "home" / "bin",
                              folder / "home" / "share" / "applications");
    const auto staging = tree.makeStaging();
    ASSERT_TRUE(staging) << staging.error();
    EXPECT_EQ(updates::ArchiveUnpacker{}.unpack(archive, *staging), std::nullopt);
    EXPECT_EQ(updates::InstallTree::checkUnpacked(*staging, *version), std::nullopt);
    ASSERT_EQ(tree.commit(*staging, *version), std::nullopt);
    EXPECT_EQ(updates::InstallTree::folderName(*version), "0.2.0-7");
    EXPECT_NE(guide.find("`versions/0.2.0-7/`"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(tree.current()), fs::path("versions") / "0.2.0-7");
    EXPECT_EQ(readFile(tree.program()), "#!/bin/sh\necho orvane 0.2.0\n");
    EXPECT_EQ(readFile(tree.current() / "share" / "orvane" / "orvane-acknowledgements.json"), "[]");
}

} // namespace
} // namespace ov::publishing_guide_test
