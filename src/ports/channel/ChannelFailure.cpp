/*
 * Turns system errors into channel failures; both factories share one errno table, so equal
 * numbers get equal causes.
 */
#include "ports/channel/ChannelFailure.h"

#include <cerrno>
#include <cstring>

namespace ov {

namespace {

ChannelFailure::Cause causeOfPosixError(int errorNumber) {
    switch (errorNumber) {
    case EPIPE:
    case ECONNRESET:
        return ChannelFailure::Cause::endedByPeer;
    case ECONNREFUSED:
        return ChannelFailure::Cause::refused;
    default:
        return ChannelFailure::Cause::other;
    }
}

} // namespace

ChannelFailure ChannelFailure::fromPosixError(int errorNumber) {
    return {causeOfPosixError(errorNumber), std::generic_category().message(errorNumber)};
}

ChannelFailure ChannelFailure::fromErrorCode(const std::error_code& error) {
    // Only values of these categories are read as errno numbers; another category's value could
    // equal ECONNRESET by chance and pass for the peer's end.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return {causeOfPosixError(error.value()), error.message()};
    }
    // The category name leads because such a message alone may not tell its origin.
    return {Cause::other, std::string(error.category().name()) + ": " + error.message()};
}

} // namespace ov
