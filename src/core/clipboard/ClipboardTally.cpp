/*
 * Counts skipped clipboard items by reason, words the log line and converts a tally to and from
 * JSON. Writer and reader name the same keys, so a key must change in both.
 */
#include "core/clipboard/ClipboardTally.h"

#include "core/common/StoredForm.h"

#include <fmt/format.h>

namespace ov {

// A new skip reason needs a case here and a term in skipped(), or it goes uncounted.
void ClipboardTally::count(ClipboardSkip skip) noexcept {
    switch (skip) {
    case ClipboardSkip::tooLarge: ++tooLarge; return;
    case ClipboardSkip::privateItem: ++privateItems; return;
    case ClipboardSkip::relay: ++relay; return;
    case ClipboardSkip::newerHere: ++newerHere; return;
    case ClipboardSkip::locked: ++locked; return;
    case ClipboardSkip::unsupported: ++unsupported; return;
    }
}

std::string ClipboardTally::logLine() const {
    return fmt::format("Clipboard: {} to the device, {} to the computer, {} skipped", toDevice, toComputer, skipped());
}

OV_DEFINE_STORED_ENUM(ClipboardSwitchPlace)

void to_json(nlohmann::json& json, const ClipboardTally& value) {
    // The total of skipped items is left out because it is summed from the six reasons on demand.
    json = {
        {"toDevice", value.toDevice},   {"toComputer", value.toComputer},
        {"tooLarge", value.tooLarge},   {"privateItems", value.privateItems},
        {"relay", value.relay},         {"newerHere", value.newerHere},
        {"locked", value.locked},       {"unsupported", value.unsupported},
    };
}

// Fields are assigned one by one, so a read that throws midway leaves the value partly
// overwritten.
void from_json(const nlohmann::json& json, ClipboardTally& value) {
    value.toDevice = stored::readKey<std::int64_t>(json, "toDevice");
    value.toComputer = stored::readKey<std::int64_t>(json, "toComputer");
    value.tooLarge = stored::readKey<std::int64_t>(json, "tooLarge");
    value.privateItems = stored::readKey<std::int64_t>(json, "privateItems");
    value.relay = stored::readKey<std::int64_t>(json, "relay");
    value.newerHere = stored::readKey<std::int64_t>(json, "newerHere");
    value.locked = stored::readKey<std::int64_t>(json, "locked");
    value.unsupported = stored::readKey<std::int64_t>(json, "unsupported");
}

} // namespace ov
