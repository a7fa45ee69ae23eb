/*
 * These tests cover how the application manifest is found, read and turned into the facts the
 * program knows about itself. Most start from one complete manifest in memory, change a single
 * fact and check the value or the error text that read gives. The file tests lay out real folders
 * and go through locate and load, where a manifest beside the executable comes before the one
 * under share/orvane. The last test uses the same layouts to decide whether a program file is a
 * copy of this program.
 */
#include "app/ConnectEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace ov::app::connect_environment_test {
namespace {

// The baseline that other tests alter, returned by value so that a change stays within its test.
// It has two services so that a test can tell that the first one is taken.
nlohmann::json fullManifest() {
    return {{"identifier", "app.orvane.Orvane"},
            {"name", "Orvane"},
            {"executable", "orvane"},
            {"version", "2.1"},
            {"build", "345"},
            {"services", {"_orvane._tcp", "_other._udp"}},
            {"website", "https://orvane.example/"},
            {"updateFeed", "https://orvane.example/feed.xml"}};
}

TEST(ConnectEnvironment, ReadsEveryFactOfACompleteManifest) {
    const auto environment = ConnectEnvironment::read(fullManifest());
    // The assertion is fatal because the lines below dereference the result, which holds no
    // environment after a failure.
    ASSERT_TRUE(environment) << environment.error().description;
    EXPECT_EQ(environment->identifier, "app.orvane.Orvane");
    EXPECT_EQ(environment->name, "Orvane");
    EXPECT_EQ(environment->executable, "orvane");
    EXPECT_EQ(environment->version.description(), "2.1 (345)");
    EXPECT_EQ(environment->serviceType()->rawValue(), "_orvane._tcp") << "the first service is the display's";
    EXPECT_EQ(environment->website, "https://orvane.example/");
    EXPECT_EQ(environment->updateFeed, "https://orvane.example/feed.xml");
    // The baseline has no key for this fact, so the optional stays empty and reading still
    // succeeds.
    EXPECT_FALSE(environment->updatePublicKey);
}

TEST(ConnectEnvironment, TheVersionIsShownAsAboutShowsIt) {
    const struct {
        const char* version;
        const char* build;
        const char* shown;
    } cases[] = {{"0.1.0", "1", "0.1 (1)"}, {"2.1.3", "7", "2.1.3 (7)"}, {"3", "12", "3 (12)"}, {"1.0.0.0", "2", "1.0 (2)"}};
    for (const auto& c : cases) {
        auto manifest = fullManifest();
        manifest["version"] = c.version;
        manifest["build"] = c.build;
        const auto environment = ConnectEnvironment::read(manifest);
        ASSERT_TRUE(environment) << c.version;
        EXPECT_EQ(environment->shownVersion(), c.shown) << c.version;
    }
}

TEST(ConnectEnvironment, TheProgramsManifestWritesItsVersionAsAboutShowsIt) {
    // The diagnostics summary and the analytics say the version as the manifest writes it; About,
    // --version and the log in the shown form. Written so, they all say the same.
    const auto environment = ConnectEnvironment::load(ORVANE_PROGRAM_MANIFEST);
    ASSERT_TRUE(environment) << environment.error().description;
    EXPECT_EQ(environment->version.description(), environment->shownVersion());
}

TEST(ConnectEnvironment, AMissingEmptyOrMistypedRequiredFactIsNamed) {
    struct Case {
        const char* key;
        nlohmann::json value;  // null: the key is removed
    };
    // A fact of the wrong kind counts as absent: a number for a text, a negative build, an empty
    // list of services or one whose first entry is a number. All rows expect the same wording,
    // with their own key in it.
    const std::vector<Case> cases{
        {"identifier", nullptr}, {"name", ""},       {"executable", 7},         {"version", nullptr},
        {"build", nullptr},      {"build", -3},      {"services", nullptr},     {"services", nlohmann::json::array()},
        {"services", {5}},       {"website", nullptr}, {"website", nlohmann::json::object()},
    };
    for (const auto& [key, value] : cases) {
        auto manifest = fullManifest();
        // The nullptr rows arrive as JSON null and stand for a missing key, so the key is erased
        // and no null is stored.
        if (value.is_null()) {
            manifest.erase(key);
        } else {
            manifest[key] = value;
        }
        const auto environment = ConnectEnvironment::read(manifest);
        ASSERT_FALSE(environment) << key << " = " << value;
        EXPECT_EQ(environment.error().description, std::string("the application manifest has no \"") + key + "\"")
            << key << " = " << value;
    }
}

TEST(ConnectEnvironment, AVersionThatCannotBeReadOrANonObjectManifestFails) {
    auto manifest = fullManifest();
    // The build is present and is text, so it gets past the check for absent facts and fails when
    // the version is parsed, which has a message of its own.
    manifest["build"] = "twelve";
    EXPECT_NE(ConnectEnvironment::read(manifest).error().description.find("cannot be read"), std::string::npos);
    EXPECT_EQ(ConnectEnvironment::read(nlohmann::json::array()).error().description,
              "the application manifest is not a JSON object");
}

TEST(ConnectEnvironment, ABuildNumberMayBeANumberAndOptionalFactsMayBeAbsent) {
    auto manifest = fullManifest();
    // The baseline writes the build as the text "345"; here it is a JSON number, and both forms
    // are accepted.
    manifest["build"] = 12;
    manifest.erase("updateFeed");
    const auto environment = ConnectEnvironment::read(manifest);
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->version.build, 12);
    EXPECT_FALSE(environment->updateFeed);
}

TEST(ConnectEnvironment, AnInvalidServiceTypeIsKeptAsTextAndGivesNoType) {
    auto manifest = fullManifest();
    // The protocol part lacks its underscore: "_orvane.tcp" instead of "_orvane._tcp". Reading
    // keeps the text as it stands, and serviceType() gives an empty result for it.
    manifest["services"] = {"_orvane.tcp"};
    const auto environment = ConnectEnvironment::read(manifest);
    ASSERT_TRUE(environment) << "checked when the role is built, not when the manifest is read";
    EXPECT_EQ(environment->serviceTypeText, "_orvane.tcp");
    EXPECT_FALSE(environment->serviceType());
}

class ConnectEnvironmentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep test programs running at the same time, and
        // the tests of this fixture, out of each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("orvane-manifest-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // bin and share lie side by side as in an installed copy, so the installed manifest is
        // reached from bin through its parent folder.
        std::filesystem::create_directories(folder / "bin");
        std::filesystem::create_directories(folder / "share" / "orvane");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(ConnectEnvironmentFiles, TheManifestBesideTheExecutableWinsOverTheInstalledOne) {
    const auto bin = folder / "bin";
    // This has to come before any manifest is written, since it checks the answer for a folder
    // where neither place has one.
    EXPECT_EQ(ConnectEnvironment::locate(bin), bin / ConnectEnvironment::fileName) << "none exists: the first is named";
    std::ofstream(folder / "share" / "orvane" / ConnectEnvironment::fileName) << fullManifest().dump();
    // Paths compare by their text, so both sides are brought to one form first; a path that goes
    // through ".." would otherwise differ from the direct one.
    EXPECT_EQ(std::filesystem::weakly_canonical(ConnectEnvironment::locate(bin)),
              std::filesystem::weakly_canonical(folder / "share" / "orvane" / ConnectEnvironment::fileName));
    // The installed manifest is still there, so both places now have one and the order of the
    // search decides.
    std::ofstream(bin / ConnectEnvironment::fileName) << fullManifest().dump();
    EXPECT_EQ(ConnectEnvironment::locate(bin), bin / ConnectEnvironment::fileName);
    EXPECT_TRUE(ConnectEnvironment::load(ConnectEnvironment::locate(bin)));
}

TEST_F(ConnectEnvironmentFiles, AFileThatIsMissingOrNotJSONSaysSo) {
    const auto missing = ConnectEnvironment::load(folder / "bin" / "absent.json");
    EXPECT_NE(missing.error().description.find("cannot be read"), std::string::npos);
    // This file can be opened but its object is cut off, so the error must speak of JSON and not
    // of a file that cannot be read.
    std::ofstream(folder / "bin" / "broken.json") << "{\"name\": ";
    const auto broken = ConnectEnvironment::load(folder / "bin" / "broken.json");
    EXPECT_NE(broken.error().description.find("is not JSON"), std::string::npos);
}

TEST_F(ConnectEnvironmentFiles, AProgramFileIsThisProgramByItsManifestsIdentifierWhereverItLies) {
    const auto self = ConnectEnvironment::read(fullManifest());
    ASSERT_TRUE(self);
    // Writes just a manifest, creating its folder when needed. No program files are made, so the
    // answers below rest on the paths and the manifests.
    const auto place = [this](const std::string& below, const nlohmann::json& manifest) {
        std::filesystem::create_directories(folder / below);
        std::ofstream(folder / below / ConnectEnvironment::fileName) << manifest.dump();
    };
    auto otherIdentifier = fullManifest();
    otherIdentifier["identifier"] = "app.example.Other";
    auto olderVersion = fullManifest();
    olderVersion["version"] = "1.0";
    place("download", olderVersion);
    place("stranger", otherIdentifier);
    place("share/orvane", fullManifest());
    // A valid manifest lies in share/orvane next to this folder. The answer for broken/orvane must
    // still be false, so a damaged manifest beside the program is not passed over for the
    // installed one.
    place("broken", nlohmann::json::array());
    // The extra level matters: for a program directly in folder/bare, the search through the
    // parent would find the manifest in folder/share/orvane, and the case would no longer be one
    // without a manifest.
    std::filesystem::create_directories(folder / "elsewhere" / "bare");

    struct Case {
        std::string program;
        bool isThisProgram;
        const char* why;
    };
    // Two things must agree: the identifier in the manifest found for the path, and the file's
    // name with the manifest's executable. So bin/bash fails although bin/orvane passes with the
    // same manifest, and the version plays no part.
    const Case cases[] = {
        {"download/orvane", true, "a copy in another folder, of another version"},
        {"bin/orvane", true, "an installed copy, its manifest under share/orvane"},
        {"bin/bash", false, "another program beside an installed copy"},
        {"download/orvane-tool", false, "another file beside a copy"},
        {"stranger/orvane", false, "another identifier"},
        {"broken/orvane", false, "a manifest that is no manifest"},
        {"elsewhere/bare/orvane", false, "no manifest"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(self->isProgram(folder / c.program), c.isThisProgram) << c.program << ": " << c.why;
    }
}

} // namespace
} // namespace ov::app::connect_environment_test
