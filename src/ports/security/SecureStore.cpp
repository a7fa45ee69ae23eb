/*
 * Builds the log text of a store failure, and searches a JSON value depth-first for numbers that
 * have no JSON form.
 */
#include "ports/security/SecureStore.h"

#include <fmt/format.h>

namespace ov {

std::string SecureStoreFailure::description() const {
    if (which_ == Case::unexpected) {
        return fmt::format("unexpected(status: {})", status_);
    }
    return std::string(toToken(which_));
}

bool SecureStore::isEncodable(const nlohmann::json& json) {
    if (json.is_number_float()) {
        return std::isfinite(json.get<double>());
    }
    if (json.is_structured()) {
        // Iterating an object visits its values, so {"a": [1, infinity]} is refused whole.
        for (const auto& element : json) {
            if (!isEncodable(element)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace ov
