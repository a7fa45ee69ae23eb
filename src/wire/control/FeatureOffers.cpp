#include "wire/control/FeatureOffers.h"

#include <algorithm>

#include "wire/text/FieldReader.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

bool FeatureOffers::isValidName(std::string_view name) noexcept {
    if (name.empty() || name.size() > maximumNameLength) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

std::vector<std::string> FeatureOffers::shared(const std::vector<std::string>& first,
                                               const std::vector<std::string>& second) {
    std::vector<std::string> result;
    for (const auto& name : first) {
        if (std::find(second.begin(), second.end(), name) != second.end() &&
            std::find(result.begin(), result.end(), name) == result.end()) {
            result.push_back(name);
        }
    }
    return result;
}

void FeatureOffers::write(ObjectFields& fields, const std::vector<std::string>& names) {
    if (!names.empty()) {
        fields.strings("offeredFeatures", names);
    }
}

std::vector<std::string> FeatureOffers::read(FieldReader& reader) {
    auto names = reader.optionalStrings("offeredFeatures", maximumCount, maximumNameLength);
    if (!names) {
        return {};
    }
    for (std::size_t i = 0; i < names->size(); ++i) {
        if (!isValidName((*names)[i])) {
            reader.failAtPath(FieldFault::unsupported, reader.elementPath("offeredFeatures", i));
        }
    }
    return std::move(*names);
}

}  // namespace ov::wire
