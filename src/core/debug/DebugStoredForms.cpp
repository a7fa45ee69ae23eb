#include "core/debug/BC7ProbeOverride.h"
#include "core/debug/ColourTagOverride.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ov {
namespace {

template <typename Value, typename Reader>
Value readToken(const nlohmann::json& json, Reader reader, const char* what) {
    if (!json.is_string()) {
        throw nlohmann::json::type_error::create(302, "a stored value must be a text, not " +
                                                          std::string(json.type_name()),
                                                 &json);
    }
    const std::optional<Value> value = reader(json.get_ref<const std::string&>());
    if (!value) {
        throw nlohmann::json::other_error::create(501, std::string("a stored text names no ") + what, &json);
    }
    return *value;
}

} // namespace

void to_json(nlohmann::json& json, const BC7ProbeOverride& value) { json = std::string(toToken(value)); }
void from_json(const nlohmann::json& json, BC7ProbeOverride& value) {
    value = readToken<BC7ProbeOverride>(json, bc7ProbeOverrideFromToken, "BC7 probe override");
}

void to_json(nlohmann::json& json, const ColourTagOverride& value) { json = std::string(toToken(value)); }
void from_json(const nlohmann::json& json, ColourTagOverride& value) {
    value = readToken<ColourTagOverride>(json, colourTagOverrideFromToken, "colour tag override");
}

} // namespace ov
