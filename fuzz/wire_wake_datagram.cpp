// Feeds arbitrary bytes to both wake datagram readers, which take UDP datagrams from
// anyone on the network; what reads must write back to a datagram that reads the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/control/WakeDatagrams.h"
#include "wire/text/WireError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::wire;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const WakeCall call = WakeCall::fromDatagram(bytes);
        if (!(WakeCall::fromDatagram(call.datagram()) == call)) {
            __builtin_trap();
        }
    } catch (const WireError&) {
    }
    try {
        const DisplayWakeCall call = DisplayWakeCall::fromDatagram(bytes);
        if (!(DisplayWakeCall::fromDatagram(call.datagram()) == call)) {
            __builtin_trap();
        }
    } catch (const WireError&) {
    }
    return 0;
}
