#pragma once

#include "core/common/HashCombine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// Names one item of the file-provider domain that shows a display's shared files: the domain's
/// top container, one of the display's file roots, or a file or folder inside a root. The numbers
/// are the display's own; the identifier never invents them. Every identifier has exactly one text
/// form, so two texts never name the same item.
class FileItemIdentifier {
public:
    enum class Kind { container, root, item };

    static constexpr std::string_view containerText = "/";

    static constexpr FileItemIdentifier container() noexcept { return {Kind::container, 0, 0}; }
    static constexpr FileItemIdentifier rootNumbered(std::uint32_t root) noexcept { return {Kind::root, root, 0}; }
    static constexpr FileItemIdentifier item(std::uint32_t root, std::uint64_t file) noexcept {
        return {Kind::item, root, file};
    }

    /// "/", "r" and the root number, or the root number, ":" and the file number. Numbers are bare
    /// decimal digits: a sign, blank or overflow gives nothing.
    static std::optional<FileItemIdentifier> parse(std::string_view text) noexcept;

    constexpr Kind kind() const noexcept { return kind_; }
    /// Absent for the container.
    constexpr std::optional<std::uint32_t> root() const noexcept {
        return kind_ == Kind::container ? std::nullopt : std::optional<std::uint32_t>(root_);
    }
    /// 0 for a root and the container.
    constexpr std::uint64_t fileID() const noexcept { return file_; }
    std::string rawValue() const;

    friend constexpr bool operator==(const FileItemIdentifier&, const FileItemIdentifier&) = default;

private:
    constexpr FileItemIdentifier(Kind kind, std::uint32_t root, std::uint64_t file) noexcept
        : kind_(kind), root_(root), file_(file) {}

    Kind kind_;
    std::uint32_t root_;
    std::uint64_t file_;
};

/// Decimal digits only, at least one, fitting the given bound; anything else gives nothing.
std::optional<std::uint64_t> parseFileNumber(std::string_view text, std::uint64_t largest) noexcept;

} // namespace ov

template <>
struct std::hash<ov::FileItemIdentifier> {
    std::size_t operator()(const ov::FileItemIdentifier& id) const noexcept {
        return ov::hashValues(static_cast<int>(id.kind()), id.root().value_or(0), id.fileID());
    }
};
