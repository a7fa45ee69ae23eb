/*
 * Picks the catalogue wording for a count by the kind of thing counted, passing the number on
 * unchanged.
 */
#include "app/CatalogueCountedWords.h"

#include "text/CommonWording.h"
#include "text/LogWording.h"

namespace ov {

std::string CatalogueCountedWords::count(CountedNoun noun, std::int64_t count) const {
    switch (noun) {
    case CountedNoun::computer:
        return CommonWording::computerCount(count);
    case CountedNoun::hardwareAddress:
        return LogWording::hardwareAddressCount(count);
    case CountedNoun::ipAddress:
        return LogWording::ipAddressCount(count);
    case CountedNoun::subnet:
        return LogWording::subnetCount(count);
    // Leaves the switch for the return below, which also ensures that every path returns a text.
    case CountedNoun::router:
        break;
    }
    return LogWording::routerCount(count);
}

} // namespace ov
