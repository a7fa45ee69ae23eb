#include "app/AcknowledgementsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ov::app::acknowledgements_file_test {
namespace {

std::filesystem::path written(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("orvane-ack-" + name + ".json");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(AcknowledgementsFileTest, ReadsTheEntriesAndLeavesOutWhatIsNotOne) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> components;
    };
    const std::vector<Case> cases{
        {"two", R"([{"component":"libopus0","licence":"BSD-3-clause","notice":"Copyright Xiph"},
                    {"component":"libqt6core6","licence":"LGPL-3","notice":""}])",
         {"libopus0", "libqt6core6"}},
        {"damaged", R"([{"component":"libopus0","licence")", {}},
        {"not-a-list", R"({"component":"libopus0","licence":"x","notice":"y"})", {}},
        {"mixed", R"([3, {"component":"","licence":"x","notice":"y"}, {"component":"a","licence":7,"notice":"y"},
                      {"licence":"x","notice":"y"}, {"component":"kept","licence":"x","notice":"y"}])",
         {"kept"}},
    };
    for (const Case& c : cases) {
        const auto read = AcknowledgementsFile::read(written(c.name, c.text));
        std::vector<std::string> components;
        for (const auto& entry : read) {
            components.push_back(entry.component);
            EXPECT_FALSE(entry.homepage) << c.name;
        }
        EXPECT_EQ(components, c.components) << c.name;
    }
    EXPECT_TRUE(AcknowledgementsFile::read(std::filesystem::temp_directory_path() / "orvane-ack-absent.json").empty());
}

TEST(AcknowledgementsFileTest, CutsALongNoticeAndStopsAtTheMostEntries) {
    const std::string longNotice(AcknowledgementsFile::maximumText + 500, 'n');
    std::string many = "[";
    for (std::size_t index = 0; index < AcknowledgementsFile::maximumEntries + 5; ++index) {
        many += std::string(index ? "," : "") + R"({"component":"c)" + std::to_string(index) +
                R"(","licence":"x","notice":")" + (index == 0 ? longNotice : std::string("n")) + "\"}";
    }
    many += "]";
    const auto read = AcknowledgementsFile::read(written("many", many));
    ASSERT_EQ(read.size(), AcknowledgementsFile::maximumEntries);
    EXPECT_EQ(read.front().notice.size(), AcknowledgementsFile::maximumText);
}

} // namespace
} // namespace ov::app::acknowledgements_file_test
