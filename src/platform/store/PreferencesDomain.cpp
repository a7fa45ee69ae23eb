/*
 * Opens a suite's document and sorts each key lookup into value, absent or unreadable, so that
 * callers can tell a missing setting from a damaged one.
 */
#include "platform/store/PreferencesDomain.h"

#include "platform/store/JsonDocumentFile.h"
#include "platform/store/StoredValueCoding.h"

namespace ov {

// A refused name such as "a/b" yields the own identifier here when there is one.
PreferencesDomain::PreferencesDomain(const PreferencesSuite& suite, const std::filesystem::path& folder)
    : defaults(suite.userDefaults(folder)),
      name(!suite.opensOwnSuite() && suite.ownIdentifier ? *suite.ownIdentifier : suite.name) {}

StoredSettingValueReading PreferencesDomain::storedValue(const std::string& key) const {
    const auto object = defaults->object(key);
    if (!object) {
        // A document that cannot be read says nothing about the key: never report it absent.
        return defaults->readFailure() ? StoredSettingValueReading::unreadable() : StoredSettingValueReading::absent();
    }
    // A key that is present but does not convert counts as unreadable, not absent.
    StoredSettingValueReading reading;
    reading.stored = StoredValueCoding::storedValueFromPropertyList(*object);
    reading.kind = reading.stored ? StoredSettingValueReading::Kind::value : StoredSettingValueReading::Kind::unreadable;
    return reading;
}

nlohmann::json PreferencesDomain::persistentDomain() const { return defaults->persistentDomain(); }

} // namespace ov
