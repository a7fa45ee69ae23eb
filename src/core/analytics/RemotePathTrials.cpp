/*
 * Turns a record of tried path kinds into a short text and into a hash, both computed from the
 * same map.
 */
#include "core/analytics/RemotePathTrials.h"

#include "core/common/HashCombine.h"

namespace ov {

std::string RemotePathTrials::token() const {
    std::string text;
    for (const RemotePathKind kind : allCases<RemotePathKind>()) {
        const auto found = answers.find(kind);
        if (found == answers.end()) {
            continue;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += toToken(kind);
        // With two kinds tried and only the earlier one answered, the text is the first token with
        // "+", a comma, then the second with "-".
        text += found->second ? '+' : '-';
    }
    return text.empty() ? std::string("none") : text;
}

} // namespace ov

std::size_t std::hash<ov::RemotePathTrials>::operator()(const ov::RemotePathTrials& trials) const noexcept {
    std::size_t seed = trials.answers.size();
    for (const auto& [kind, answered] : trials.answers) {
        ov::hashCombine(seed, ov::TokenHash<ov::RemotePathKind>{}(kind));
        ov::hashCombine(seed, answered ? 1 : 0);
    }
    return seed;
}
