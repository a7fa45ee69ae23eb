// The Display account record file is read back at every start and before every set-up or stop;
// whatever sits at its path, reading must answer a record or none, never crash or run away. What
// reads must write a document that reads again and writes the very same document: a record or a
// property list that this program wrote is never refused by its own reader.
#include "core/account/DisplayAccountRecord.h"
#include "core/account/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto record = ov::DisplayAccountRecord::fromPropertyList(bytes)) {
        if (const auto written = record->propertyList()) {
            const auto again = ov::DisplayAccountRecord::fromPropertyList(*written);
            if (!again || again->propertyList() != written) {
                __builtin_trap();
            }
        }
    }
    if (const auto list = ov::PropertyList::parseXML(bytes)) {
        if (const auto written = list->xml()) {
            const auto again = ov::PropertyList::parseXML(*written);
            if (!again || again->xml() != written) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
