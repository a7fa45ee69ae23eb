#pragma once

#include <exception>
#include <string>

namespace ov {

/// Why a stored record could not be read back. Readers of stored settings and records throw it;
/// the settings layer turns it into "not stored" so the setting's default applies.
class StoredValueError : public std::exception {
public:
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };

    StoredValueError(Kind kind, std::string description)
        : kind_(kind), description_(std::move(description)) {}

    Kind kind() const noexcept { return kind_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
};

} // namespace ov
