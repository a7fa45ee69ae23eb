#pragma once

#include <exception>
#include <string>
#include <utility>

namespace ov {

/// A stored record could not be read. Carries what went wrong, the dotted path of keys to the
/// offending value ("measurement.delay.median"; empty at the top) and the description the record's
/// rules give ("Not a dotted version number").
class StoredFormError : public std::exception {
public:
    enum class Kind {
        keyNotFound,   // a required key is missing
        typeMismatch,  // a value of the wrong kind (a flag where an integer belongs, ...)
        dataCorrupted, // the value has the right kind but breaks the record's rules
    };

    StoredFormError(Kind kind, std::string description, std::string codingPath = {})
        : kind_(kind), description_(std::move(description)), codingPath_(std::move(codingPath)) {
        rebuildMessage();
    }

    Kind kind() const noexcept { return kind_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& codingPath() const noexcept { return codingPath_; }

    /// The same error seen one level further out: `key` goes in front of the path.
    StoredFormError nestedIn(const std::string& key) const {
        return StoredFormError(kind_, description_, codingPath_.empty() ? key : key + "." + codingPath_);
    }

    const char* what() const noexcept override { return message_.c_str(); }

private:
    void rebuildMessage() {
        message_ = codingPath_.empty() ? description_ : codingPath_ + ": " + description_;
    }

    Kind kind_;
    std::string description_;
    std::string codingPath_;
    std::string message_;
};

} // namespace ov
