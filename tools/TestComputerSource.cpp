#include "TestComputerSource.h"

#include <asio/ip/address.hpp>

#include <charconv>
#include <random>

namespace ov::testcomputer {

namespace {

/// `bytes` with every bit after the first `kept` drawn at random.
template <class Bytes>
Bytes randomisedAfter(Bytes bytes, unsigned kept) {
    thread_local std::mt19937 bits{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte(0, 255);
    for (unsigned index = 0; index < bytes.size(); ++index) {
        const unsigned first = index * 8;
        if (first + 8 <= kept) {
            continue;
        }
        const unsigned keptHere = kept > first ? kept - first : 0;
        const auto keptMask = static_cast<unsigned char>(0xff00u >> keptHere);
        bytes[index] = static_cast<unsigned char>((bytes[index] & keptMask) | (byte(bits) & ~keptMask));
    }
    return bytes;
}

} // namespace

std::optional<SourceAddresses> SourceAddresses::fixed(const std::string& address) {
    std::error_code error;
    (void)asio::ip::make_address(address, error);
    if (error) {
        return std::nullopt;
    }
    SourceAddresses source;
    source.address_ = address;
    return source;
}

std::optional<SourceAddresses> SourceAddresses::rotatingThrough(const std::string& network) {
    const auto slash = network.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    std::error_code error;
    const auto address = asio::ip::make_address(network.substr(0, slash), error);
    unsigned length = 0;
    const auto* digits = network.data() + slash + 1;
    const auto* end = network.data() + network.size();
    const auto [stop, failure] = std::from_chars(digits, end, length);
    if (error || digits == end || failure != std::errc{} || stop != end || length > (address.is_v4() ? 32u : 128u)) {
        return std::nullopt;
    }
    SourceAddresses source;
    source.address_ = address.to_string();
    source.prefixLength_ = length;
    return source;
}

std::optional<std::string> SourceAddresses::next() const {
    if (address_.empty()) {
        return std::nullopt;
    }
    if (!prefixLength_) {
        return address_;
    }
    const auto network = asio::ip::make_address(address_);
    if (network.is_v4()) {
        return asio::ip::address_v4(randomisedAfter(network.to_v4().to_bytes(), *prefixLength_)).to_string();
    }
    return asio::ip::address_v6(randomisedAfter(network.to_v6().to_bytes(), *prefixLength_)).to_string();
}

} // namespace ov::testcomputer
