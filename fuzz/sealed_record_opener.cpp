// The record opener against hostile bytes. The first byte picks how the input is cut into pieces
// and whether it is fed as it is or first sealed by a matching sealer (with small key-update
// limits) and then altered at one place, so that authentic records, key updates and every kind
// of damage are all reached. The opener must never crash, never hand out more than a record's
// worth of plaintext, and never grow its buffer past a record; records sealed and left unaltered
// must open, in whatever pieces they arrive, to exactly the text that was sealed.

#include "transport/sealing/RecordOpener.h"
#include "transport/sealing/RecordSealer.h"
#include "transport/sealing/SealingFailure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::size_t piece = 1 + data[1] * 17U;
    std::span<const std::uint8_t> rest(data + 2, size - 2);

    ov::crypto::SymmetricKey key{};
    key.fill(0x5a);
    const ov::KeyUpdateLimits limits{512, 3};

    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> sealedText;
    const bool authentic = (mode & 3U) == 1U;
    if ((mode & 1U) != 0U) {
        // Seal the rest as records of lengths taken from its own bytes, then alter one byte.
        ov::RecordSealer sealer(key, limits);
        while (!rest.empty()) {
            const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 1);
            const auto record = sealer.seal(rest.subspan(1, length));
            sealedText.insert(sealedText.end(), rest.begin() + 1, rest.begin() + 1 + static_cast<std::ptrdiff_t>(length));
            stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
            rest = rest.subspan(1 + length);
        }
        if ((mode & 2U) != 0U && !stream.empty()) {
            stream[(mode * 7919U) % stream.size()] ^= static_cast<std::uint8_t>(1U << ((mode >> 2U) & 7U));
        }
    } else {
        stream.assign(rest.begin(), rest.end());
    }

    ov::RecordOpener opener(key, limits);
    std::span<const std::uint8_t> input(stream);
    std::vector<std::uint8_t> openedText;
    try {
        while (!input.empty()) {
            const std::size_t n = std::min(piece, input.size());
            opener.open(input.first(n), [&](std::span<const std::uint8_t> plaintext) {
                if (plaintext.size() > static_cast<std::size_t>(ov::wire::SealedRecord::maximumPlaintextLength)) {
                    std::abort();
                }
                openedText.insert(openedText.end(), plaintext.begin(), plaintext.end());
            });
            input = input.subspan(n);
        }
    } catch (const ov::SealingFailure&) {
        if (authentic) {
            std::abort();
        }
    }
    if (authentic && (openedText != sealedText || opener.isInsideRecord())) {
        std::abort();
    }
    (void)opener.isInsideRecord();
    (void)opener.openOnlyRecord(std::span<const std::uint8_t>(stream));
    return 0;
}
