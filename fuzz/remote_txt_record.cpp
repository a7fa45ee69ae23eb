// The TXT record of a remote-device link service as any host on the network may send it, read as a
// remote advertisement. A record that reads must write entries that read back as the same record,
// and its entries must hold the three keys only, in lower-case hexadecimal.
//
// The discovery library is not linked into fuzz targets (it brings the Avahi client); its TXT record
// coding is plain C++ and is compiled in here.
#include "discovery/DNSServiceTextRecord.cpp"

#include "computer/remote/wire/RemoteAdvertisementRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ov::wire::RemoteAdvertisementRecord;
    const auto text = ov::DNSServiceTextRecord::decode(data, size);
    RemoteAdvertisementRecord::Entries entries(text.begin(), text.end());
    const auto record = RemoteAdvertisementRecord::read(entries);
    if (!record) {
        return 0;
    }
    const auto written = record->entries();
    if (written.size() != 3 || !(RemoteAdvertisementRecord::read(written) == record)) {
        __builtin_trap();
    }
    for (const char c : written.at("s") + written.at("t")) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            __builtin_trap();
        }
    }
    return 0;
}
