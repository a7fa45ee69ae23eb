#include "transport/channel/ByteSource.h"

#include "transport/sealing/SealingFailure.h"

namespace ov {

std::optional<wire::WireError> ByteSource::feed(std::span<const std::uint8_t> data,
                                                std::optional<wire::WireError> otherwise, Body body) {
    try {
        read(data, body);
        return std::nullopt;
    } catch (const wire::WireError& error) {
        return error;
    } catch (const SealingFailure& failure) {
        return failure.wireError();
    } catch (...) {
        return otherwise;
    }
}

} // namespace ov
