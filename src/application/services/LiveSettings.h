#pragma once

#include "core/settings/SettingDefinition.h"
#include "core/settings/SettingValueTypes.h"
#include "core/settings/SettingsCatalog.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <tuple>
#include <type_traits>

namespace ov {

/// What running state does when a global setting it follows is written: the stage board shows or
/// hides the statistics overlay and lays the stage out, the listener requires encryption of the
/// connections it accepts from now on. Each call carries the value just written (or the default
/// after a reset) and has taken effect when it completes.
class LiveSettingsTarget {
public:
    virtual ~LiveSettingsTarget() = default;
    virtual asio::awaitable<void> showStatisticsOverlay(bool shows) = 0;
    virtual asio::awaitable<void> layOutStage(StageLayout layout) = 0;
    virtual asio::awaitable<void> requireEncryption(bool required) = 0;
};

/// The global settings running state follows live, each with its effect on the target. A key not
/// in the table has no live effect here (it takes effect on the next session, or whoever reads it
/// watches the store).
namespace live_settings {

template <class Value>
struct Entry {
    using ValueType = Value;
    const SettingDefinition<Value, GlobalSettingScope>& definition;
    asio::awaitable<void> (LiveSettingsTarget::*effect)(Value);
};

inline auto table() {
    return std::tuple{
        Entry<bool>{SettingsCatalog::showsStatisticsOverlay(), &LiveSettingsTarget::showStatisticsOverlay},
        Entry<StageLayout>{SettingsCatalog::stageLayout(), &LiveSettingsTarget::layOutStage},
        Entry<bool>{SettingsCatalog::encryptsConnections(), &LiveSettingsTarget::requireEncryption},
    };
}

/// The effect of writing `written` under `key`, not yet started; none when the key has no live
/// effect.
template <SettingValue Value>
std::optional<asio::awaitable<void>> effectOf(LiveSettingsTarget& target, const SettingKey& key, const Value& written) {
    std::optional<asio::awaitable<void>> effect;
    std::apply(
        [&](const auto&... entry) {
            const auto pick = [&](const auto& row) {
                using RowValue = typename std::decay_t<decltype(row)>::ValueType;
                if constexpr (std::is_same_v<RowValue, Value>) {
                    if (!effect && row.definition.key == key) {
                        effect.emplace((target.*row.effect)(written));
                    }
                }
            };
            (pick(entry), ...);
        },
        table());
    return effect;
}

/// The effect of `key` going back to its default; none when the key has no live effect.
inline std::optional<asio::awaitable<void>> defaultEffectOf(LiveSettingsTarget& target, const SettingKey& key) {
    std::optional<asio::awaitable<void>> effect;
    std::apply(
        [&](const auto&... entry) {
            const auto pick = [&](const auto& row) {
                if (!effect && row.definition.key == key) {
                    effect.emplace((target.*row.effect)(row.definition.defaultValue));
                }
            };
            (pick(entry), ...);
        },
        table());
    return effect;
}

} // namespace live_settings

} // namespace ov
