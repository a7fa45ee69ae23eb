/*
 * Keeps the words of a tile set in the inline array or, above the inline limit, in a heap block,
 * and runs the set operations word by word over whichever is in use. Whether heap_ is set decides
 * where data() points, so allocating, copying and moving must keep it in step with the word count.
 * Clear bits past the capacity let counting, comparing and hashing work on whole words.
 */
#include "core/blockvideo/TileBitmap.h"

#include "core/common/HashCombine.h"

namespace ov {

void TileBitmap::allocate(std::size_t words) {
    wordCount_ = words;
    if (words > inlineWords) {
        // make_unique zeroes the array, so heap words start out clear like the inline ones filled
        // below.
        heap_ = std::make_unique<std::uint64_t[]>(words);
    } else {
        heap_.reset();
        std::fill_n(inline_.data(), words, std::uint64_t{0});
    }
}

TileBitmap::TileBitmap(std::int64_t count, bool filled) : capacity_(std::max<std::int64_t>(count, 0)) {
    // Rounds up to whole words: 64 tiles take one word, 65 take two.
    allocate(static_cast<std::size_t>((capacity_ + 63) / 64));
    if (filled) {
        std::fill_n(data(), wordCount_, ~std::uint64_t{0});
        // The fill also sets the spare bits of the last word; left set, they would make count()
        // exceed the capacity and isFull() false.
        clearPastCapacity();
    }
}

TileBitmap::TileBitmap(const TileBitmap& other) : capacity_(other.capacity_) {
    allocate(other.wordCount_);
    std::copy_n(other.data(), wordCount_, data());
}

TileBitmap::TileBitmap(TileBitmap&& other) noexcept
    : capacity_(other.capacity_), wordCount_(other.wordCount_), heap_(std::move(other.heap_)) {
    // A heap block changes owner without a copy, but inline words live inside the object and have
    // to be copied.
    if (!heap_) {
        std::copy_n(other.inline_.data(), wordCount_, inline_.data());
    }
}

TileBitmap& TileBitmap::operator=(const TileBitmap& other) {
    if (this != &other) {
        capacity_ = other.capacity_;
        // Storage of the right size and kind is reused. The second test matters for a bitmap whose
        // heap block was moved away: its word count may still match, yet data() now points at the
        // inline array, which is too small for the copy.
        if (other.wordCount_ != wordCount_ || (other.wordCount_ > inlineWords) != static_cast<bool>(heap_)) {
            allocate(other.wordCount_);
        }
        std::copy_n(other.data(), wordCount_, data());
    }
    return *this;
}

TileBitmap& TileBitmap::operator=(TileBitmap&& other) noexcept {
    if (this != &other) {
        capacity_ = other.capacity_;
        wordCount_ = other.wordCount_;
        // Taking over an empty pointer also frees this bitmap's own block and turns data() back to
        // the inline words.
        heap_ = std::move(other.heap_);
        if (!heap_) {
            std::copy_n(other.inline_.data(), wordCount_, inline_.data());
        }
    }
    return *this;
}

void TileBitmap::clearPastCapacity() noexcept {
    const std::int64_t used = capacity_ % 64;
    // For 70 tiles, used is 6 and the mask keeps bits 0 to 5 of the second word. With used at 0
    // the last word is full, and the mask would be 0 and wipe it.
    if (wordCount_ > 0 && used != 0) {
        data()[wordCount_ - 1] &= (std::uint64_t{1} << used) - 1;
    }
}

std::int64_t TileBitmap::count() const noexcept {
    std::int64_t total = 0;
    const std::uint64_t* words = data();
    for (std::size_t index = 0; index < wordCount_; ++index) {
        total += std::popcount(words[index]);
    }
    return total;
}

bool TileBitmap::isEmpty() const noexcept {
    const std::uint64_t* words = data();
    return std::all_of(words, words + wordCount_, [](std::uint64_t word) { return word == 0; });
}

std::vector<std::int64_t> TileBitmap::indices() const {
    std::vector<std::int64_t> result;
    // Counting first costs one more pass but lets the vector allocate once.
    result.reserve(static_cast<std::size_t>(count()));
    forEach([&](std::int64_t tile) { result.push_back(tile); });
    return result;
}

void TileBitmap::formUnion(const TileBitmap& other) noexcept {
    if (!matches(other)) {
        return;
    }
    std::uint64_t* words = data();
    const std::uint64_t* others = other.data();
    for (std::size_t index = 0; index < wordCount_; ++index) {
        words[index] |= others[index];
    }
}

void TileBitmap::formIntersection(const TileBitmap& other) noexcept {
    if (!matches(other)) {
        // A bitmap of another capacity counts as empty, so nothing is left here, whereas a union
        // or subtraction leaves this set as it was.
        removeAll();
        return;
    }
    std::uint64_t* words = data();
    const std::uint64_t* others = other.data();
    for (std::size_t index = 0; index < wordCount_; ++index) {
        words[index] &= others[index];
    }
}

void TileBitmap::subtract(const TileBitmap& other) noexcept {
    if (!matches(other)) {
        return;
    }
    std::uint64_t* words = data();
    const std::uint64_t* others = other.data();
    for (std::size_t index = 0; index < wordCount_; ++index) {
        words[index] &= ~others[index];
    }
}

TileBitmap TileBitmap::unionWith(const TileBitmap& other) const {
    TileBitmap result = *this;
    result.formUnion(other);
    return result;
}

TileBitmap TileBitmap::intersection(const TileBitmap& other) const {
    TileBitmap result = *this;
    result.formIntersection(other);
    return result;
}

TileBitmap TileBitmap::subtracting(const TileBitmap& other) const {
    TileBitmap result = *this;
    result.subtract(other);
    return result;
}

bool TileBitmap::isSubset(const TileBitmap& other) const noexcept {
    if (!matches(other)) {
        return isEmpty();
    }
    const std::uint64_t* words = data();
    const std::uint64_t* others = other.data();
    for (std::size_t index = 0; index < wordCount_; ++index) {
        if ((words[index] & ~others[index]) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace ov

std::size_t std::hash<ov::TileBitmap>::operator()(const ov::TileBitmap& bitmap) const noexcept {
    // The capacity goes into the seed because bitmaps with equal words but different capacities
    // are not equal.
    std::size_t seed = ov::hashValues(bitmap.capacity(), bitmap.wordCount());
    for (std::size_t index = 0; index < bitmap.wordCount(); ++index) {
        ov::hashCombine(seed, std::hash<std::uint64_t>{}(bitmap.word(index)));
    }
    return seed;
}
