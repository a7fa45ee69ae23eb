#pragma once

#include "core/time/TimeSpan.h"

#include <cstddef>
#include <cstdint>

namespace ov {

/// What computers that are not the person's own may hold of this display, in one place. Each room
/// is shared along the address tree (`ConnectionSource`, `AddressTreeShare`): one address leaves
/// every other address of its network its share, many addresses of one branch hold that branch's
/// share, and every address keeps what one computer needs. The person's own computers stand
/// outside every share. How each number was chosen is said beside it.
struct StrangerShares {
    // Connections not yet proven. 64 wait at once, 8 of them from one address (above the handful
    // a computer opens at once for one session), whatever each has sent of its greeting: an
    // address at its share is refused the next. The back-off that refuses an address that keeps
    // failing tracks 256 addresses, four times the room, and never forgets one it refuses while
    // the flood goes on.
    static constexpr std::size_t unprovenConnections = 64;
    static constexpr std::size_t unprovenPerAddress = 8;
    static constexpr std::size_t backOffAddresses = 256;

    // Session places. A person shows a handful of computers at once and a lab or a class a few
    // dozen: 24 places are more than one person uses and what this machine's memory keeps for
    // sessions at once. One address (a host and its virtual machines) holds two thirds of them
    // at most, so a crowd behind one address always leaves room a newcomer takes without anyone
    // giving way. What a computer needs is one place.
    static constexpr std::size_t sessions = 24;
    static constexpr std::size_t sessionsPerAddress = 16;
    static constexpr std::size_t sessionsKeptPerAddress = 1;

    // Keys installations are bound to for the run. 256 in all: a few hundred is what the peer
    // records keep. A quarter of them is kept for the person's computers; strangers share the rest,
    // one key an address kept, as the places are.
    static constexpr std::size_t boundKeys = 256;
    static constexpr std::size_t boundKeysKeptForThePerson = 64;
    static constexpr std::size_t boundKeysKeptPerAddress = 1;

    // The log's lines. The log may grow by 4 KB a second under a flood and keep a day of history
    // in its 8 MB, so one source (an address, or a branch its lines are charged to) writes at most
    // 1,000 lines a minute, 150 of one kind. Of one network (an IPv6 /64, an IPv4 /24, the
    // link-local /64 of an interface) the first 16 addresses that write a minute have a share each
    // (a household's or an office's computers); of a wider branch (/56, /48, an interface), the
    // first branch below. Beyond those, every newcomer address still writes what one computer
    // needs as its own: the whole story of one computer a minute (its coming, stream, picture
    // and going take 9 lines; the lines that name only its address count as a second computer),
    // at most 24 lines. A branch takes 128 newcomers at once (an office's computers coming in
    // together), then one every 2 s, so a host that takes a new address for each connection adds
    // about five lines a second (under 1 KB of the 4), twelve at the very most.
    static constexpr std::int64_t linesPerSourceAMinute = 1000;
    static constexpr std::int64_t linesOfAKindPerSourceAMinute = 150;
    static constexpr std::size_t writingAddressesPerNetwork = 16;
    static constexpr std::size_t writingBranchesPerBranch = 1;
    static constexpr std::size_t newcomerBurst = 128;
    static constexpr TimeSpan newcomerEvery = TimeSpan::seconds(std::int64_t{2});
    static constexpr std::size_t firstLinesOfANewcomer = 24;
    static constexpr std::size_t computersOfANewcomer = 2;

    // The log's table of repeated lines, each key a computer's kind of line (8,192 keys in all).
    // A quarter of it is kept for the person's own computers: far more than a household's
    // computers' kinds of line, and never reached by strangers. One source opens keys for the 16
    // computers behind one router a household or a small office has, 16 kinds of line each. And
    // what one computer needs of the table are the few kinds of line a visit writes (its greeting,
    // its admission or refusal, its end, a warning): an address holding no more keeps them.
    static constexpr std::size_t repeatKeysKeptForThePerson = 2048;
    static constexpr std::size_t repeatComputersPerSource = 16;
    static constexpr std::size_t repeatKeysPerSource = 256;
    static constexpr std::size_t repeatKeysKeptPerAddress = 4;
};

} // namespace ov
