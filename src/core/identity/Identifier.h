#pragma once

#include "core/identity/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ov {

/// What an `Identifier` names. Tags only: an identifier of one subject is a different type from an
/// identifier of another, with no conversion between them.
namespace IdentifierSubject {
struct Installation {}; ///< one installed copy of the application on one device
struct Connection {};   ///< one live connection
} // namespace IdentifierSubject

/// A UUID tagged by what it names. Stored and described as the upper-case `uuidString`.
template <typename Subject>
class Identifier {
public:
    constexpr Identifier() noexcept = default;
    constexpr explicit Identifier(const Uuid& uuid) noexcept : uuid_(uuid) {}

    static Identifier random() { return Identifier(Uuid::random()); }
    /// None for any text that is not a UUID.
    static std::optional<Identifier> fromString(std::string_view uuidString) {
        if (auto uuid = Uuid::fromString(uuidString)) {
            return Identifier(*uuid);
        }
        return std::nullopt;
    }

    constexpr const Uuid& uuid() const noexcept { return uuid_; }
    std::string uuidString() const { return uuid_.uuidString(); }
    std::string description() const { return uuid_.uuidString(); }

    constexpr auto operator<=>(const Identifier&) const noexcept = default;

private:
    Uuid uuid_;
};

/// Stored form: the `uuidString`; text that is not a UUID is a reading error.
template <typename Subject, typename Json>
    requires std::is_same_v<Json, nlohmann::json>
void to_json(Json& json, const Identifier<Subject>& id) {
    json = id.uuidString();
}
template <typename Subject, typename Json>
    requires std::is_same_v<Json, nlohmann::json>
void from_json(const Json& json, Identifier<Subject>& id) {
    auto parsed = Identifier<Subject>::fromString(json.template get<std::string>());
    if (!parsed) {
        throw Json::other_error::create(501, "a stored identifier is not a UUID", &json);
    }
    id = *parsed;
}

using InstallationID = Identifier<IdentifierSubject::Installation>;
using ConnectionID = Identifier<IdentifierSubject::Connection>;

} // namespace ov

template <typename Subject>
struct std::hash<ov::Identifier<Subject>> {
    std::size_t operator()(const ov::Identifier<Subject>& id) const noexcept {
        return std::hash<ov::Uuid>{}(id.uuid());
    }
};
