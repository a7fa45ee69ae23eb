// The fair-share choice of a full room of strangers' keys (6144, the repeat table's places for
// strangers): the kept counts' choice, a key giving way (one leaving, one coming), and a full
// table's line that takes a place, against a reading of every holder at each choice (the small
// rooms' share) measured in the same run; with the heap allocations each makes once warmed up
// (expected: none for the kept counts).
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/logging/RepeatedLogLimiter.h"
#include "core/peer/AddressTreeCounts.h"
#include "core/peer/AddressTreeShare.h"
#include "support/CallMeasure.h"

namespace {

using namespace ov;

ConnectionSource ula(std::uint8_t network, std::uint16_t subnet, std::uint16_t host) {
    const std::array<std::uint8_t, 16> octets{0xfd, 0x00, 0x6f, 0x76, 0x00, network,
                                              static_cast<std::uint8_t>(subnet >> 8),
                                              static_cast<std::uint8_t>(subnet & 0xff), 0, 0, 0, 0, 0, 0,
                                              static_cast<std::uint8_t>(host >> 8),
                                              static_cast<std::uint8_t>(host & 0xff)};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}
ConnectionSource v4(std::uint8_t c, std::uint8_t d) {
    const std::array<std::uint8_t, 4> octets{192, 0, c, d};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}

/// A flooded table: a host on one address with half the places, 64 addresses of one /64, 64 /64s
/// of a /48, 16 IPv4 addresses of a /24, and single computers of many networks.
std::vector<AddressTreeHolder> crowd() {
    std::vector<AddressTreeHolder> holders;
    const auto add = [&](const ConnectionSource& source, std::size_t keys) {
        for (std::size_t key = 0; key < keys; ++key) {
            holders.push_back({source, holders.size()});
        }
    };
    add(ula(1, 0, 7), 3072);
    for (std::uint16_t i = 0; i < 64; ++i) {
        add(ula(2, 0, 100 + i), 16);
        add(ula(3, i, 1), 8);
    }
    for (std::uint8_t i = 0; i < 16; ++i) {
        add(v4(2, static_cast<std::uint8_t>(1 + i)), 32);
    }
    for (std::uint16_t i = 0; holders.size() < 6144; ++i) {
        add(ula(static_cast<std::uint8_t>(10 + i % 200), static_cast<std::uint16_t>(i / 200), 1), 4);
    }
    holders.erase(holders.begin() + 6144, holders.end());
    return holders;
}

void BM_FullTableChoice(benchmark::State& state) {
    auto holders = crowd();
    const std::array<ConnectionSource, 4> newcomers{ula(1, 0, 8), ula(250, 0, 1), v4(2, 200), v4(9, 1)};

    // Reading every holder at each choice (the small rooms' way), in this run.
    AddressTreeShare share;
    const auto scan = bench::measure(200, [&](std::uint64_t i) {
        benchmark::DoNotOptimize(share.displacedBy(holders, newcomers[i % newcomers.size()], 4));
    });

    AddressTreeCounts counts;
    for (std::size_t index = 0; index < holders.size(); ++index) {
        counts.add(index, holders[index].source, holders[index].order);
    }
    const auto choice = bench::measure(200'000, [&](std::uint64_t i) {
        benchmark::DoNotOptimize(counts.displacedBy(newcomers[i % newcomers.size()], 4));
    });
    // A key giving way: the chosen one leaves, the newcomer's comes (the table stays full).
    std::uint64_t next = holders.size();
    const auto change = bench::measure(200'000, [&](std::uint64_t i) {
        const auto& newcomer = newcomers[i % newcomers.size()];
        if (const auto displaced = counts.displacedBy(newcomer, 4)) {
            counts.remove(*displaced);
            counts.add(*displaced, newcomer, next++);
        }
    });

    for (auto _ : state) {
        benchmark::DoNotOptimize(counts.displacedBy(newcomers[0], 4));
    }
    state.counters["scan_ns"] = scan.nanosecondsPerCall;
    state.counters["choice_ns"] = choice.nanosecondsPerCall;
    state.counters["scan_vs_choice"] = scan.nanosecondsPerCall / choice.nanosecondsPerCall;
    state.counters["choice_allocs"] = choice.allocationsPerCall;
    state.counters["give_way_ns"] = change.nanosecondsPerCall;
    state.counters["give_way_allocs"] = change.allocationsPerCall;
}

// A full repeat table (its stranger places taken by a host on one address): lines of new strangers'
// keys from networks of their own, each of which takes a place (the host's oldest key ending
// early), then the host's own further keys, at its share, which take none and share one key.
void BM_FullRepeatTableLine(benchmark::State& state) {
    RepeatedLogLimiter limiter({.computersPerOrigin = 0, .reservedForOwn = 2048, .keysPerOrigin = 0});
    const auto flooder = ula(1, 0, 7);
    const LogEntry line{LogLevel::info, LogCategory::transport, "A line"};
    const auto keyOf = [](const std::string& computer, const ConnectionSource& from) {
        return LogRepeatKey{"greeting", computer, from.text(), false, from};
    };
    for (int i = 0; i < 6144; ++i) {
        limiter.admits(keyOf("stranger " + std::to_string(i), flooder), line, MonotonicInstant(1));
    }
    // Keys made before they are measured: 2000 newcomers, each of a /48 of its own, then a second
    // computer from each of their addresses (whose branches the table already counts).
    std::vector<LogRepeatKey> newcomers;
    for (const char* name : {"newcomer ", "second "}) {
        for (std::uint16_t i = 0; i < 2000; ++i) {
            const std::array<std::uint8_t, 16> octets{0x20, 0x01, 0x0d, 0xb8, static_cast<std::uint8_t>(i >> 8),
                                                      static_cast<std::uint8_t>(i & 0xff), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
            newcomers.push_back(
                keyOf(name + std::to_string(i), ConnectionSource::of(*PeerIPAddress::fromOctets(octets))));
        }
    }
    std::size_t taken = 0;
    const auto takeAll = [&](std::span<const LogRepeatKey> keys) {
        const std::uint64_t before = bench::allocations();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& key : keys) {
            taken += limiter.admits(key, line, MonotonicInstant(2)) ? 1 : 0;
        }
        const auto size = static_cast<double>(keys.size());
        return bench::Measure{
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / size,
            static_cast<double>(bench::allocations() - before) / size};
    };
    const auto firstSight = takeAll(std::span(newcomers).first(2000));
    const auto known = takeAll(std::span(newcomers).subspan(2000));

    std::vector<LogRepeatKey> flood;
    for (int i = 0; i < 100'000; ++i) {
        flood.push_back(keyOf("stranger " + std::to_string(10'000 + i), flooder));
    }
    const auto atShare = bench::measure(flood.size() * 10 / 11, [&](std::uint64_t i) {
        benchmark::DoNotOptimize(limiter.admits(flood[i], line, MonotonicInstant(3)));
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(limiter.nextEnd());
    }
    state.counters["taking_line_new_network_ns"] = firstSight.nanosecondsPerCall;
    state.counters["taking_line_new_network_allocs"] = firstSight.allocationsPerCall;
    state.counters["taking_line_ns"] = known.nanosecondsPerCall;
    state.counters["taking_line_allocs"] = known.allocationsPerCall;
    state.counters["taken"] = static_cast<double>(taken);
    state.counters["at_share_line_ns"] = atShare.nanosecondsPerCall;
    state.counters["at_share_line_allocs"] = atShare.allocationsPerCall;
    state.counters["open_windows"] = static_cast<double>(limiter.openWindows());
}

BENCHMARK(BM_FullTableChoice)->Iterations(1);
BENCHMARK(BM_FullRepeatTableLine)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
