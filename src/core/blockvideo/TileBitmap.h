#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ov {

/// A set of tile indices of one grid, one bit per tile (tile t is bit t mod 64 of word t / 64). Bits past
/// the capacity are always zero. Grids up to `inlineWords` words (an 8K raster) keep their words inside
/// the value, so copying, combining and building bitmaps on the picture path allocates nothing.
class TileBitmap {
public:
    static constexpr std::size_t inlineWords = 160;

    TileBitmap() noexcept = default;
    TileBitmap(std::int64_t count, bool filled);
    template <class Tiles>
        requires requires(const Tiles& t) { std::begin(t); }
    TileBitmap(std::int64_t count, const Tiles& tiles) : TileBitmap(count, false) {
        for (const auto tile : tiles) {
            insert(static_cast<std::int64_t>(tile));
        }
    }
    TileBitmap(const TileBitmap& other);
    TileBitmap(TileBitmap&& other) noexcept;
    TileBitmap& operator=(const TileBitmap& other);
    TileBitmap& operator=(TileBitmap&& other) noexcept;
    ~TileBitmap() = default;

    std::int64_t capacity() const noexcept { return capacity_; }
    std::size_t wordCount() const noexcept { return wordCount_; }
    std::uint64_t word(std::size_t index) const noexcept { return data()[index]; }

    std::int64_t count() const noexcept;
    bool isEmpty() const noexcept;
    bool isFull() const noexcept { return count() == capacity_; }
    bool contains(std::int64_t tile) const noexcept {
        return tile >= 0 && tile < capacity_ &&
               (data()[static_cast<std::size_t>(tile) / 64] >> (static_cast<std::size_t>(tile) % 64) & 1U) != 0;
    }
    void insert(std::int64_t tile) noexcept {
        if (tile >= 0 && tile < capacity_) {
            data()[static_cast<std::size_t>(tile) / 64] |= std::uint64_t{1} << (static_cast<std::size_t>(tile) % 64);
        }
    }
    void remove(std::int64_t tile) noexcept {
        if (tile >= 0 && tile < capacity_) {
            data()[static_cast<std::size_t>(tile) / 64] &= ~(std::uint64_t{1} << (static_cast<std::size_t>(tile) % 64));
        }
    }
    void removeAll() noexcept { std::fill_n(data(), wordCount_, std::uint64_t{0}); }

    /// Calls `visit` with every set tile in ascending order; allocates nothing.
    template <class Visit>
    void forEach(Visit&& visit) const {
        const std::uint64_t* words = data();
        for (std::size_t index = 0; index < wordCount_; ++index) {
            std::uint64_t bits = words[index];
            while (bits != 0) {
                const int bit = std::countr_zero(bits);
                visit(static_cast<std::int64_t>(index * 64 + static_cast<std::size_t>(bit)));
                bits &= bits - 1;
            }
        }
    }
    std::vector<std::int64_t> indices() const;

    TileBitmap unionWith(const TileBitmap& other) const;
    TileBitmap intersection(const TileBitmap& other) const;
    TileBitmap subtracting(const TileBitmap& other) const;
    void formUnion(const TileBitmap& other) noexcept;
    void formIntersection(const TileBitmap& other) noexcept;
    void subtract(const TileBitmap& other) noexcept;
    bool isSubset(const TileBitmap& other) const noexcept;

    friend bool operator==(const TileBitmap& a, const TileBitmap& b) noexcept {
        return a.capacity_ == b.capacity_ && std::equal(a.data(), a.data() + a.wordCount_, b.data());
    }

private:
    std::uint64_t* data() noexcept { return heap_ ? heap_.get() : inline_.data(); }
    const std::uint64_t* data() const noexcept { return heap_ ? heap_.get() : inline_.data(); }
    void allocate(std::size_t words);
    void clearPastCapacity() noexcept;
    /// The other bitmap counts only when it has the same capacity; any other counts as empty.
    bool matches(const TileBitmap& other) const noexcept { return other.capacity_ == capacity_; }

    std::int64_t capacity_ = 0;
    std::size_t wordCount_ = 0;
    std::array<std::uint64_t, inlineWords> inline_{};
    std::unique_ptr<std::uint64_t[]> heap_;
};

} // namespace ov

template <>
struct std::hash<ov::TileBitmap> {
    std::size_t operator()(const ov::TileBitmap& bitmap) const noexcept;
};
