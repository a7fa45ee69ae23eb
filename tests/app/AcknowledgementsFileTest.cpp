#include "app/AcknowledgementsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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

    // A three-byte character across the limit goes whole.
    const std::string accented = std::string(AcknowledgementsFile::maximumText - 1, 'n') + "\u2026 and more";
    const auto cut = AcknowledgementsFile::read(
        written("cut", R"([{"component":"c","licence":"x","notice":")" + accented + "\"}]"));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut.front().notice, std::string(AcknowledgementsFile::maximumText - 1, 'n'));
}

/// The build step over a fixture of copyright files: `packages` stand for the packages the
/// program loads, `headerOnly` for the libraries compiled into it (Name=package). The
/// distribution's licence texts are those of a folder "licences" beside `docs` (none: absent).
std::vector<Acknowledgement> builtList(const std::filesystem::path& docs, const std::string& packages,
                                       const std::string& headerOnly) {
    const auto out = docs.parent_path() / "acknowledgements.json";
    std::filesystem::remove(out);
    const std::string command = std::string("'") + ORVANE_CMAKE_COMMAND + "' '-DPACKAGES=" + packages +
                                "' '-DHEADER_ONLY=" + headerOnly + "' '-DDOC_ROOT=" + docs.string() +
                                "' '-DLICENCES_ROOT=" + (docs.parent_path() / "licences").string() + "' '-DOUT=" +
                                out.string() + "' -P '" + ORVANE_ACKNOWLEDGEMENTS_SCRIPT + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return AcknowledgementsFile::read(out);
}

void writeCopyright(const std::filesystem::path& docs, const std::string& package, const std::string& text) {
    std::filesystem::create_directories(docs / package);
    std::ofstream(docs / package / "copyright", std::ios::binary) << text;
}

/// What the About page is told of one component or one licence.
struct Row {
    std::string component;
    std::string licence;
    std::string notice;
};

/// A licence's full text as the list ends with it.
Row licenceText(const std::string& name, std::string text) { return {"Licence text: " + name, name, std::move(text)}; }

void expectList(const std::vector<Acknowledgement>& list, const std::vector<Row>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(list[index].component, expected[index].component) << index;
        EXPECT_EQ(list[index].licence, expected[index].licence) << expected[index].component;
        EXPECT_EQ(list[index].notice, expected[index].notice) << expected[index].component;
    }
}

TEST(AcknowledgementsFileTest, TheBuildListsEachLibraryOnceByItsOwnNameWithItsLicencesNameAndText) {
    const auto root = std::filesystem::temp_directory_path() / "orvane-ack-build";
    std::filesystem::remove_all(root);
    const auto docs = root / "doc";
    // Two packages of one source: a holder's word on a line of its own, a paragraph mark, a
    // licence whose text is a paragraph of its own, and a paragraph of the Debian packaging that
    // is not the program's.
    const std::string ffmpegCopyright =
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
        "Files: *\nCopyright:\n Copyright\n 2000-2008 Foo Makers\n .\n 2009 Bar Person\nLicense: LGPL-2.1+\n\n"
        "Files: debian/*\nCopyright: 2010 Packager\nLicense: GPL-2+\n\n"
        "License: GPL-2+\n The packaging's licence.\n\n"
        "License: LGPL-2.1+\n This library is free software.\n .\n On Debian systems, see LGPL-2.1.\n";
    writeCopyright(docs, "libavcodec59", ffmpegCopyright);
    writeCopyright(docs, "libavutil57", ffmpegCopyright);
    // A first line that says Copyright itself, a holder continued on the next line and the
    // licence's text in the files' own paragraph.
    writeCopyright(docs, "libopus0",
                   "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
                   "Files: *\nCopyright: Copyright (C) 2001-2011 Xiph.Org,\n           Jean-Marc Valin\n"
                   "License: BSD-3-clause\n Redistribution and use are permitted; [see below].\n");
    // A choice of licences, each with its own paragraph.
    writeCopyright(docs, "libqt6core6",
                   "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
                   "Files: *\nCopyright: 2016-2022 The Qt Company Ltd.\nLicense: LGPL-3 or GPL-2\n\n"
                   "License: LGPL-3\n The LGPL, version 3.\n\nLicense: GPL-2\n The GPL, version 2.\n");
    // A file in free form, which opens with notes on its Debian packaging and its upstream's
    // authors, says what files other than the library's are under, and ends with its packaging's
    // stanza; a holder's statement continued on the lines after it.
    writeCopyright(docs, "libxfixes3",
                   "This package was downloaded from\nhttps://xorg.example/releases/\n\n"
                   "Debian packaging by Some One <one@debian.example>.\n\n"
                   "Upstream Authors:\n\n    Keith Packard <keithp@example.org>\n\n"
                   "Copyright:\n\n    Copyright \u00a9 2001,2003 Keith Packard\n"
                   "    Copyright 1998, 1999,\n    2000 The Other Group\n\n"
                   "Permission to use, copy, modify, distribute, and sell this software.\n"
                   "The above copyright notice shall be included in all copies.\n\n"
                   "The Debian packaging is:\n\n    Copyright (C) 2007 Packager <p@debian.example>\n\n"
                   "and is licensed under the GPL version 3, see \"/usr/share/common-licenses/GPL-3\".\n");
    // A free-form file whose main part names its holders after "is copyright:".
    writeCopyright(docs, "libavahi-client3",
                   "This package was debianized by Someone <s@debian.example> on\nFri, 19 Aug 2005.\n\n"
                   "The main portion of Avahi is copyright:\n Upstream Authors:\n  the Avahi developers\n"
                   "  Lennart Poettering <lennart@example.org>\n\n License:\n\n  This library is free software.\n");
    // A licence whose text the file begins with "All rights reserved.", its copyright line moved to
    // the Copyright field.
    writeCopyright(docs, "libcurl4",
                   "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
                   "Files: *\nCopyright: 1997-2022, Daniel Stenberg, <daniel@haxx.se>, et al.\nLicense: curl\n\n"
                   "Files: debian/*\nCopyright: 1999, Packager\nLicense: curl\n\n"
                   "License: curl\n All rights reserved.\n .\n Permission to use, copy, modify.\n");
    std::filesystem::create_directories(root / "licences");
    for (const char* licence : {"LGPL-2.1", "LGPL-3", "GPL-2"}) {
        std::ofstream(root / "licences" / licence) << "The whole " << licence << ".\n";
    }
    writeCopyright(docs, "libasio-dev",
                   "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"
                   "Files: *\nCopyright: 2003-2022 Christopher M. Kohlhoff\nLicense: BSL-1.0\n\n"
                   "License: BSL-1.0\n Boost Software License - Version 1.0\n");

    const auto list = builtList(docs, "libavcodec59=ffmpeg;libavutil57=ffmpeg;libopus0=opus;libqt6core6=qt6-base;"
                                      "libxfixes3=libxfixes;libavahi-client3=avahi;libunknown1;libcurl4=curl",
                                "Asio=libasio-dev|JSON for Modern C++=nlohmann-json3-dev");
    // Each component once with its holders and its licence's name; then each licence named, once,
    // with its full text: the distribution's own copy of a GNU licence, else the first text a
    // copyright file gives (a free-form file's words only where none other does).
    expectList(list, {
        {"Asio", "Boost Software License 1.0", "Copyright 2003-2022 Christopher M. Kohlhoff"},
        {"Avahi", "GNU LGPL 2.1 or later", "Copyright the Avahi developers\nCopyright Lennart Poettering <lennart@example.org>"},
        // Every holder's line a whole statement.
        {"FFmpeg", "GNU LGPL 2.1 or later", "Copyright 2000-2008 Foo Makers\nCopyright 2009 Bar Person"},
        // No copyright file in the fixture: the name alone.
        {"JSON for Modern C++", "", ""},
        {"libcurl", "curl", "Copyright 1997-2022, Daniel Stenberg, <daniel@haxx.se>, et al."},
        {"libunknown1", "", ""},
        {"libXfixes", "MIT", "Copyright \u00a9 2001,2003 Keith Packard\nCopyright 1998, 1999, 2000 The Other Group"},
        {"Opus", "BSD 3-Clause", "Copyright (C) 2001-2011 Xiph.Org, Jean-Marc Valin"},
        {"Qt", "GNU LGPL 3 or GNU GPL 2", "Copyright 2016-2022 The Qt Company Ltd."},
        licenceText("Boost Software License 1.0", "Boost Software License - Version 1.0"),
        licenceText("BSD 3-Clause", "Redistribution and use are permitted; [see below]."),
        licenceText("curl", "Copyright 1997-2022, Daniel Stenberg, <daniel@haxx.se>, et al.\nAll rights reserved.\n\n"
                            "Permission to use, copy, modify."),
        licenceText("GNU GPL 2", "The whole GPL-2."),
        licenceText("GNU LGPL 2.1", "The whole LGPL-2.1."),
        licenceText("GNU LGPL 3", "The whole LGPL-3."),
        licenceText("MIT", "Permission to use, copy, modify, distribute, and sell this software.\n"
                           "The above copyright notice shall be included in all copies."),
    });
    for (const auto& entry : list) {
        for (const char* packaging : {"-dev", "debian/", "Packager", "downloaded", "Debian packaging", "see /usr/share",
                                      "Upstream Authors", "Files:", "debianized"}) {
            EXPECT_EQ(entry.component.find(packaging), std::string::npos) << entry.component;
            EXPECT_EQ(entry.licence.find(packaging), std::string::npos) << entry.component;
            EXPECT_EQ(entry.notice.find(packaging), std::string::npos) << entry.component << ": " << packaging;
        }
    }
    std::filesystem::remove_all(root);
}

/// A machine-readable copyright file whose main paragraph states `licence` with `text`.
std::string structuredCopyright(const std::string& licence, const std::string& text) {
    return "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\nFiles: *\n"
           "Copyright: 2020 Holder\nLicense: " +
           licence + "\n" + text;
}

TEST(AcknowledgementsFileTest, TheBuildGivesEachLicenceOneNameHoweverItIsSpelled) {
    struct Case {
        const char* spelling;
        const char* name;
    };
    const std::vector<Case> cases{
        {"LGPL-2.1+", "GNU LGPL 2.1 or later"},
        {"LGPL-2.1-or-later", "GNU LGPL 2.1 or later"},
        {"GNU LGPL 2.1 or later", "GNU LGPL 2.1 or later"},
        {"GNU Lesser General Public License v2.1 or later", "GNU LGPL 2.1 or later"},
        {"LGPL-2.1", "GNU LGPL 2.1"},
        {"LGPL-2.1-only", "GNU LGPL 2.1"},
        {"GPL-2+", "GNU GPL 2 or later"},
        {"GPL-2.0+", "GNU GPL 2 or later"},
        {"GPL-2.0-or-later", "GNU GPL 2 or later"},
        {"BSD-3-clause", "BSD 3-Clause"},
        {"BSD-3-Clause", "BSD 3-Clause"},
        {"Expat", "MIT"},
        {"MIT", "MIT"},
        {"Boost", "Boost Software License 1.0"},
        {"BSL-1.0", "Boost Software License 1.0"},
        {"Apache-2.0", "Apache License 2.0"},
        {"BSD-BY-LC-NE", "IJG License"},
        {"LGPL-3 or GPL-2", "GNU LGPL 3 or GNU GPL 2"},
        {"GPL-3+ with GCC Runtime Library Exception 3.1", "GNU GPL 3 or later with GCC Runtime Library Exception 3.1"},
        {"Expat with embedded exception", "MIT with embedded exception"},
        {"curl", "curl"},
        {"Some-Own-Licence", "Some-Own-Licence"},
    };
    const auto root = std::filesystem::temp_directory_path() / "orvane-ack-names";
    std::filesystem::remove_all(root);
    std::string packages;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const std::string package = "lib" + std::string(1, static_cast<char>('a' + index)) + "x";
        writeCopyright(root / "doc", package, structuredCopyright(cases[index].spelling, " The licence's words.\n"));
        packages += (index ? ";" : "") + package;
    }
    const auto list = builtList(root / "doc", packages, "");
    ASSERT_GE(list.size(), cases.size()) << "the components come first, the licences' texts after them";
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(list[index].licence, cases[index].name) << cases[index].spelling;
    }
    std::filesystem::remove_all(root);
}

TEST(AcknowledgementsFileTest, TheBuildLeavesTheDistributionsNotesOutWhereverTheySit) {
    // Each case's licence under a name of its own, so that each text is told.
    struct Case {
        const char* where;
        std::string copyright;
        std::string licence;
        std::string text;
    };
    const std::vector<Case> cases{
        {"a paragraph of its own between two of the licence's",
         structuredCopyright("Licence-A", " First.\n .\n On Debian systems, the complete text of the GNU General Public\n"
                                          " License version 2 can be found in /usr/share/common-licenses/GPL-2.\n .\n"
                                          " Second.\n"),
         "Licence-A", "First.\n\nSecond."},
        {"after a sentence on the same line",
         structuredCopyright("Licence-B", " Under the GPL 2. See /usr/share/common-licenses/GPL-2 on your debian\n"
                                          " system.\n More words.\n"),
         "Licence-B", "Under the GPL 2.\nMore words."},
        {"lines of their own inside a paragraph",
         structuredCopyright("Licence-C", " First line.\n On Debian GNU/Linux systems, see\n"
                                          " `/usr/share/common-licenses/GPL'.\n Last line.\n"),
         "Licence-C", "First line.\nLast line."},
        {"at the end, without a full stop",
         structuredCopyright("Licence-D", " The licence.\n .\n On Debian systems, the complete text of the Apache 2.0\n"
                                          " License can be found in `/usr/share/common-licenses/Apache-2.0'\n"),
         "Licence-D", "The licence."},
        {"a free-form file with the packaging's holders and licence",
         "Copyright (C) 1999 Upstream\n\nRedistribution and use in source and binary forms are permitted.\n\n"
         "The Debian packaging is:\n\n    Copyright (C) 2007 Packager <p@debian.example>\n\n"
         "and is licensed under the GPL version 3, see \"/usr/share/common-licenses/GPL-3\".\n",
         "BSD", "Redistribution and use in source and binary forms are permitted."},
    };
    const auto root = std::filesystem::temp_directory_path() / "orvane-ack-notes";
    std::filesystem::remove_all(root);
    std::string packages;
    std::vector<Row> expected;
    std::vector<Row> texts;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const std::string package = "lib" + std::string(1, static_cast<char>('a' + index)) + "x";
        writeCopyright(root / "doc", package, cases[index].copyright);
        packages += (index ? ";" : "") + package;
        expected.push_back({package, cases[index].licence,
                            index + 1 < cases.size() ? "Copyright 2020 Holder" : "Copyright (C) 1999 Upstream"});
        texts.push_back(licenceText(cases[index].licence, cases[index].text));
    }
    std::sort(texts.begin(), texts.end(), [](const Row& a, const Row& b) { return a.licence < b.licence; });
    expected.insert(expected.end(), texts.begin(), texts.end());
    expectList(builtList(root / "doc", packages, ""), expected);
    std::filesystem::remove_all(root);
}

/// The list the build wrote for the program itself: each library once, by its own name, with a
/// licence named and told, and nothing of the Debian packaging.
TEST(AcknowledgementsFileTest, TheProgramsListNamesEachLibraryOnceWithItsLicence) {
    const auto list = AcknowledgementsFile::read(ORVANE_BUILT_ACKNOWLEDGEMENTS);
    ASSERT_GE(list.size(), 10U) << ORVANE_BUILT_ACKNOWLEDGEMENTS;
    std::set<std::string> names;
    // A Debian runtime package's name: a library's name with its soname's number (libavcodec59,
    // libx265-199, libqt6gui6).
    const std::regex packageName(R"(^lib[a-z0-9+.-]*[a-z][0-9]+$|^lib[a-z0-9+.-]*-[0-9]+$)");
    for (const auto& entry : list) {
        EXPECT_TRUE(names.insert(entry.component).second) << entry.component << " is listed twice";
        EXPECT_FALSE(std::regex_search(entry.component, packageName)) << entry.component << " is a package's name";
        EXPECT_FALSE(entry.licence.empty()) << entry.component << " names no licence";
        EXPECT_EQ(entry.licence.find("/usr/share/doc"), std::string::npos) << entry.component;
        EXPECT_GT(entry.notice.size(), entry.licence.size()) << entry.component << " tells no licence";
        for (const char* packaging : {"debianized", "Debian packaging", "was downloaded from", "common-licenses",
                                      "Debian system", "debian system", "Debian GNU/Linux system"}) {
            EXPECT_EQ(entry.notice.find(packaging), std::string::npos) << entry.component << ": " << packaging;
        }
        // Each holder's line is a whole statement, with its copyright word or sign.
        if (!entry.component.starts_with("Licence text: ")) {
            std::istringstream lines(entry.notice);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_TRUE((std::regex_search(line, std::regex(R"(copyright|\(c\))", std::regex::icase)) ||
                             line.find("\u00a9") != std::string::npos))
                    << entry.component << ": " << line;
            }
        }
        // One spelling a licence: the names a copyright file's key would give ("LGPL-2.1+",
        // "BSD-3-clause") are never shown.
        EXPECT_FALSE(std::regex_search(entry.licence, std::regex(R"((^|or |and )(A?L?GPL|BSD|Apache)-|Expat)")))
            << entry.component << ": " << entry.licence;
    }
    for (const char* library : {"Qt", "FFmpeg", "OpenSSL", "Opus", "libjpeg-turbo", "x264", "Asio"}) {
        EXPECT_TRUE(names.contains(library)) << library << " is not listed";
    }
    // Every licence a component names is told in full, once, after the components.
    for (const char* licence : {"GNU LGPL 2.1", "GNU GPL 2", "GNU GPL 3", "GNU LGPL 3", "Apache License 2.0", "MIT",
                                "BSD 3-Clause", "GCC Runtime Library Exception 3.1"}) {
        const auto told = std::find_if(list.begin(), list.end(), [&](const Acknowledgement& entry) {
            return entry.component == "Licence text: " + std::string(licence) && entry.licence == licence;
        });
        ASSERT_NE(told, list.end()) << licence << " is named but its text is not told";
        EXPECT_GT(told->notice.size(), 500u) << licence;
    }
}

} // namespace
} // namespace ov::app::acknowledgements_file_test
