#pragma once

#include "core/link/LinkKind.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// Names of link kinds and the sentences telling which link a display was found over.
namespace LinkWording {

std::string name(LinkKind link);
std::string found(LinkKind link, const std::string& displayName);
/// "Connected via %@", filled with the link's name; the stage's connected toast starts with it.
std::string connectedVia(LinkKind link);

std::vector<std::string_view> keys();

} // namespace LinkWording

} // namespace ov
