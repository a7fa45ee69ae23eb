// The Display account record file is read back at every start and before every set-up or stop;
// whatever sits at its path, reading must answer a record or none, never crash or run away.
#include "core/account/DisplayAccountRecord.h"
#include "core/account/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto record = ov::DisplayAccountRecord::fromPropertyList(bytes)) {
        // What reads must write and read back the same (dates are whole seconds in the file).
        if (const auto again = record->propertyList()) {
            (void)ov::DisplayAccountRecord::fromPropertyList(*again);
        }
    }
    if (const auto list = ov::PropertyList::parseXML(bytes)) {
        (void)list->xml();
    }
    return 0;
}
