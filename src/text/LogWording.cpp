/*
 * Supplies counted phrases for log lines by passing a key and a number to the catalogue's count
 * lookup. The number goes along with the key because the wording depends on it, as in "1 router"
 * and "2 routers". The functions are independent of each other and hold no state.
 */
#include "text/LogWording.h"

#include "text/TextCatalog.h"

namespace ov {

#define OV_LOG_WORDING_KEYS(X)                                                                               \
    X(hardwareAddressCount, "log.hardwareAddressCount")                                                      \
    X(ipAddressCount, "log.ipAddressCount")                                                                  \
    X(subnetCount, "log.subnetCount")                                                                        \
    X(routerCount, "log.routerCount")
// Makes the key type from the list above; its enumerators are what the functions below pass on.
OV_TEXT_KEYS(LogWordingKey, OV_LOG_WORDING_KEYS)
#undef OV_LOG_WORDING_KEYS

namespace LogWording {

std::string hardwareAddressCount(std::int64_t count) {
    return TextCatalog::own().count(LogWordingKey::hardwareAddressCount, count);
}
std::string ipAddressCount(std::int64_t count) { return TextCatalog::own().count(LogWordingKey::ipAddressCount, count); }
std::string subnetCount(std::int64_t count) { return TextCatalog::own().count(LogWordingKey::subnetCount, count); }
std::string routerCount(std::int64_t count) { return TextCatalog::own().count(LogWordingKey::routerCount, count); }

std::vector<std::string_view> keys() { return TextCatalog::keys<LogWordingKey>(); }

} // namespace LogWording

} // namespace ov
