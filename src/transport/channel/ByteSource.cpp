/*
 * Runs a read and turns whatever it throws into a returned fault. Both forms of feed wrap their
 * read in a lambda and pass it to one shared try block, so they classify alike.
 */
#include "transport/channel/ByteSource.h"

#include "transport/sealing/SealingFailure.h"

#include <exception>

namespace ov {

std::optional<ByteSource::Fault> ByteSource::feed(std::span<const std::uint8_t> data, Body body) {
    return classified([&] { read(data, body); });
}

std::optional<ByteSource::Fault> ByteSource::feed(std::span<const std::uint8_t> data, Body body, PlaintextLender lend) {
    return classified([&] { read(data, body, lend); });
}

std::optional<ByteSource::Fault> ByteSource::classified(wire::FunctionRef<void()> reading) {
    // Handlers are tried in order, so std::exception stays below the two specific types; above
    // them it would take whichever derives from it.
    try {
        reading();
        return std::nullopt;
    } catch (const wire::WireError& error) {
        return Fault{error, std::nullopt};
    } catch (const SealingFailure& failure) {
        return Fault{failure.wireError(), std::nullopt};
    } catch (const std::exception& unexpected) {
        return Fault{wire::WireError::readerStopped(), std::string(unexpected.what())};
    } catch (...) {
        return Fault{wire::WireError::readerStopped(), std::string("an exception of unknown type")};
    }
}

} // namespace ov
