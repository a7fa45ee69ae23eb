#pragma once

#include "platform/TemporaryFolder.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/store/PreferencesSuite.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace ov::testing {

/// A preferences folder of its own and the suite the stores open in it.
struct PreferencesFixture {
    TemporaryFolder temporary;
    std::filesystem::path folder = temporary.path() / "config" / "orvane";
    PreferencesSuite suite = PreferencesSuite::forBuild("app.orvane.Orvane", "test");
    RecordingLogSink log;

    std::filesystem::path file() const { return folder / "app.orvane.Orvane.test.json"; }

    /// What the document holds on disk, parsed.
    nlohmann::json onDisk() const {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str());
    }
    /// Writes the document as another writer would (a fresh file, so readers notice).
    void plant(const nlohmann::json& document) const { plantText(document.dump()); }
    void plantText(const std::string& text) const {
        std::filesystem::create_directories(folder);
        const auto temporaryFile = folder / "planted.tmp";
        std::ofstream(temporaryFile) << text;
        std::filesystem::rename(temporaryFile, file());
    }

    std::vector<std::string> storageMessages() const { return log.messages(LogCategory::storage); }
    std::vector<LogEntry> storageEntries() const {
        std::vector<LogEntry> entries;
        for (auto& entry : log.entries()) {
            if (entry.category == LogCategory::storage) {
                entries.push_back(std::move(entry));
            }
        }
        return entries;
    }
};

} // namespace ov::testing
