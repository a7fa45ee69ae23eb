#pragma once

#include "core/common/EnumTokens.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ov::computer {

/// A page of the product's support site that the computer role's interface links to. The site's
/// own address is configuration: the caller hands it in as the base every page is placed under.
enum class SupportArticle { camera, sharedSmoothnessFields };

/// The page's path below the support site, one path component.
std::string_view supportPath(SupportArticle article) noexcept;
/// The section of the page the link opens at, if any.
std::optional<std::string_view> supportAnchor(SupportArticle article) noexcept;

/// The page's address under `base`: the path appended as a folder (ending in a slash), and the
/// anchor as the fragment. A base that is not a URL this code can take apart still yields the page
/// address, without the fragment, so a link never disappears over a malformed setting.
std::string supportAddress(SupportArticle article, std::string_view base);

} // namespace ov::computer

namespace ov {
template <>
struct EnumTokens<computer::SupportArticle> {
    static constexpr std::array<std::string_view, 2> tokens{"camera", "sharedSmoothnessFields"};
};
} // namespace ov

namespace ov::computer {
OV_DECLARE_STORED_ENUM(SupportArticle);
} // namespace ov::computer
