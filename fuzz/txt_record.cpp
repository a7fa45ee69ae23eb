// The TXT record of a display found on the network, as any host there may send it: decoded as bytes
// and as text and read as the display's advertisement. What decodes must encode to a record that
// decodes to the same entries (less those no record can carry), and an advertisement read from it
// must write entries that read as the same advertisement.
//
// The discovery library is not linked into fuzz targets (it brings the Avahi client); its TXT record
// coding is plain C++ and is compiled in here.
#include "discovery/DNSServiceTextRecord.cpp"

#include "wire/discovery/AdvertisementRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ov::DNSServiceTextRecord;
    const auto entries = DNSServiceTextRecord::decodeBytes(data, size);
    DNSServiceTextRecord::ByteEntries writable;
    for (const auto& [key, value] : entries) {
        if (DNSServiceTextRecord::isValidKey(key) && key.size() + 1 + value.size() <= 255) {
            writable.emplace(key, value);
        }
    }
    if (DNSServiceTextRecord::decodeBytes(DNSServiceTextRecord::encodeBytes(entries)) != writable) {
        __builtin_trap();
    }

    const auto text = DNSServiceTextRecord::decode(data, size);
    if (text.size() != entries.size()) {
        __builtin_trap();
    }
    const auto advertisement = ov::wire::AdvertisementRecord::read(text);
    if (!(ov::wire::AdvertisementRecord::read(advertisement.entries()) == advertisement)) {
        __builtin_trap();
    }
    return 0;
}
