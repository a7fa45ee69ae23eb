#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::sandbox {

/// Asks an mDNS responder directly, as a one-shot (legacy unicast) querier would, for the TXT
/// record of `<instance>.<type>.local`, and answers its rdata exactly as it came over the link.
/// The query leaves from the given network namespace to `responderAddress`:5353. None when no
/// answer came.
std::optional<std::vector<std::uint8_t>> queryTextRecord(const std::string& networkNamespace,
                                                         const std::string& responderAddress,
                                                         const std::string& instance, const std::string& type);

} // namespace ov::sandbox
