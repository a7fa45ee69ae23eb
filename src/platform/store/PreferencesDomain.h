#pragma once

#include "platform/store/PreferencesSuite.h"
#include "platform/store/StoredSettingValueReading.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace ov {

class JsonDocumentFile;

/// The opened defaults of a suite, as the stores hold them.
struct PreferencesDomain {
    std::shared_ptr<JsonDocumentFile> defaults;
    /// The domain that holds this application's own values: the application's identifier when the
    /// suite opens the standard defaults, else the suite's name.
    std::string name;

    explicit PreferencesDomain(const PreferencesSuite& suite,
                               const std::filesystem::path& folder = PreferencesSuite::defaultFolder());

    /// `unreadable` also when the key is not known and the document cannot be read.
    StoredSettingValueReading storedValue(const std::string& key) const;
    /// Every stored key and value (a JSON object).
    nlohmann::json persistentDomain() const;
};

} // namespace ov
