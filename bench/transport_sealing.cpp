// Sealing and opening 64 KiB records, each against OpenSSL's own AES-256-GCM doing the same
// encryption or decryption bare (one context, one nonce, 4 bytes of additional data, the tag) in
// the same run. Ours adds the record header, the nonce counter, the key-usage count and the
// record's buffer. The ratios printed at the end are that price on this machine, now.

#include "transport/sealing/RecordOpener.h"
#include "transport/sealing/RecordSealer.h"

#include "support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Payload size of every record in all four benchmarks. The byte totals also use it, so throughput
// counts plaintext only, without tag or header.
constexpr std::size_t recordLength = 64 * 1024;
// Opening needs real sealed records prepared in advance: 256 of them hold 16 MiB of payload, and
// the opener is rebuilt once per 256 opens.
constexpr std::size_t ringRecords = 256;

// Sealer, opener and both OpenSSL baselines take this same key, so records sealed here open here.
// EVP_aes_256_gcm reads 32 bytes from its data().
ov::crypto::SymmetricKey benchKey() {
    ov::crypto::SymmetricKey key{};
    key.fill(0x3c);
    return key;
}

// The sealer is built outside the timed loop and lives through all iterations, so its state
// carries on from record to record. Each returned record is destroyed within its iteration, so
// releasing its buffer is timed too.
void sealRecord(benchmark::State& state) {
    ov::RecordSealer sealer(benchKey(), ov::KeyUpdateLimits::standard());
    const std::vector<std::uint8_t> plaintext(recordLength, 0x11);
    for (auto _ : state) {
        auto record = sealer.seal(plaintext);
        benchmark::DoNotOptimize(record.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordLength));
}
BENCHMARK(sealRecord);

void openRecord(benchmark::State& state) {
    // A ring of records sealed in counter order; the opener is made again when it wraps.
    ov::RecordSealer sealer(benchKey(), ov::KeyUpdateLimits::standard());
    const std::vector<std::uint8_t> plaintext(recordLength, 0x22);
    std::vector<std::vector<std::uint8_t>> ring;
    // Sealed before timing starts. The push order is the order in which the loop later opens them.
    for (std::size_t i = 0; i < ringRecords; ++i) {
        ring.push_back(sealer.seal(plaintext).bytes);
    }
    auto opener = std::make_unique<ov::RecordOpener>(benchKey(), ov::KeyUpdateLimits::standard());
    std::size_t next = 0;
    for (auto _ : state) {
        // Tested before indexing, so next stays within 0 to 255 at the open call. A new opener
        // begins in the state the first one had for ring[0], and rebuilding it is kept out of the
        // measured time.
        if (next == ring.size()) {
            state.PauseTiming();
            opener = std::make_unique<ov::RecordOpener>(benchKey(), ov::KeyUpdateLimits::standard());
            next = 0;
            state.ResumeTiming();
        }
        opener->open(ring[next++], [](std::span<const std::uint8_t> opened) { benchmark::DoNotOptimize(opened.data()); });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordLength));
}
BENCHMARK(openRecord);

/// OpenSSL bare: one context keyed once, then per record the nonce, the 4 header bytes, the data and the tag.
void opensslSeal(benchmark::State& state) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const auto key = benchKey();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nullptr);
    const std::vector<std::uint8_t> plaintext(recordLength, 0x11);
    // GCM ciphertext is as long as its plaintext, so the tag follows at offset 65536 and the
    // buffer holds 65552 bytes.
    std::vector<std::uint8_t> out(recordLength + 16);
    std::uint8_t nonce[12] = {};
    const std::uint8_t header[4] = {0, 0, 1, 0};
    for (auto _ : state) {
        int n = 0;
        // Null cipher and key keep those set before the loop. Only the nonce changes, so the key
        // schedule is not paid per record.
        EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, nonce);
        // A null output pointer marks the input as additional data: authenticated, not encrypted.
        // It has to come before the plaintext.
        EVP_EncryptUpdate(context, nullptr, &n, header, 4);
        EVP_EncryptUpdate(context, out.data(), &n, plaintext.data(), static_cast<int>(plaintext.size()));
        EVP_EncryptFinal_ex(context, out.data() + n, &n);
        // The tag exists only once EncryptFinal has run, so this call cannot move above it.
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + recordLength);
        benchmark::DoNotOptimize(out.data());
        ++nonce[11];
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordLength));
}
BENCHMARK(opensslSeal);

// Seals one record before timing and then opens that same record in each iteration. The nonce
// therefore stays fixed, since opening needs the one used for sealing.
void opensslOpen(benchmark::State& state) {
    const auto key = benchKey();
    const std::vector<std::uint8_t> plaintext(recordLength, 0x22);
    const std::uint8_t header[4] = {0, 0, 1, 0};
    const std::uint8_t nonce[12] = {};
    std::vector<std::uint8_t> sealed(recordLength + 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nonce);
    EVP_EncryptUpdate(context, nullptr, &n, header, 4);
    EVP_EncryptUpdate(context, sealed.data(), &n, plaintext.data(), static_cast<int>(plaintext.size()));
    EVP_EncryptFinal_ex(context, sealed.data() + n, &n);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + recordLength);
    EVP_CIPHER_CTX_free(context);

    context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), nullptr);
    std::vector<std::uint8_t> out(recordLength);
    bool authentic = true;
    for (auto _ : state) {
        // Setting the nonce again resets the GCM state while keeping the key, so the same record
        // can be decrypted afresh.
        EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, nonce);
        EVP_DecryptUpdate(context, nullptr, &n, header, 4);
        EVP_DecryptUpdate(context, out.data(), &n, sealed.data(), static_cast<int>(recordLength));
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, sealed.data() + recordLength);
        // Final returns 1 only if the tag set just before matches the header and ciphertext. One
        // mismatch leaves authentic false for the rest of the run.
        authentic = authentic && EVP_DecryptFinal_ex(context, out.data() + n, &n) == 1;
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    if (!authentic) {
        state.SkipWithError("the baseline did not authenticate");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordLength));
}
BENCHMARK(opensslOpen);

// Throughput of ours and of the baseline, and how many times the baseline's time ours takes.
void printThroughput(const ov::bench::RatioReporter& reporter, const std::string& ours, const std::string& baseline) {
    const auto a = reporter.nanoseconds(ours);
    const auto b = reporter.nanoseconds(baseline);
    // Prints nothing if either time is absent, and keeps a zero baseline from becoming the
    // divisor.
    if (!a || !b || *b <= 0) {
        return;
    }
    // 65536 bytes are 0.0625 MiB. At 50,000 ns a record that gives 1250 MiB/s; against a baseline
    // of 25,000 ns the ratio prints as 2.00.
    const double mib = static_cast<double>(recordLength) / (1024.0 * 1024.0);
    fmt::print("{:<12} {:8.0f} MiB/s = {:5.2f} x the time of {:<12} ({:8.0f} MiB/s)\n", ours, mib / (*a * 1e-9),
               *a / *b, baseline, mib / (*b * 1e-9));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever remains is a mistyped option
    // and ends the program before measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ov::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fmt::print("\n64 KiB records, ours against OpenSSL's AES-256-GCM alone, CPU time, same run:\n");
    // These strings must equal the function names registered with BENCHMARK, and the lookup works
    // only after the run has filled the reporter.
    printThroughput(reporter, "sealRecord", "opensslSeal");
    printThroughput(reporter, "openRecord", "opensslOpen");
    benchmark::Shutdown();
    return 0;
}
