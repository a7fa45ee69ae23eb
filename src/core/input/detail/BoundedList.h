#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace ov::inputdetail {

/// A list with room for N elements kept inline, so the per-report and per-refresh paths of the
/// input model never touch the heap. Pushing beyond N is the caller's fault and is refused.
template <typename T, std::size_t N>
class BoundedList {
public:
    static constexpr std::size_t capacity = N;

    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr bool full() const noexcept { return size_ == N; }

    /// Appends; false (and nothing changes) when the list is full.
    constexpr bool push_back(const T& value) noexcept {
        if (size_ == N) {
            return false;
        }
        items_[size_++] = value;
        return true;
    }
    /// Drops the oldest `count` elements (all of them when count exceeds the size).
    constexpr void dropFront(std::size_t count) noexcept {
        count = std::min(count, size_);
        std::move(items_.begin() + static_cast<std::ptrdiff_t>(count),
                  items_.begin() + static_cast<std::ptrdiff_t>(size_), items_.begin());
        size_ -= count;
    }
    constexpr void clear() noexcept { size_ = 0; }

    constexpr T& operator[](std::size_t i) noexcept { return items_[i]; }
    constexpr const T& operator[](std::size_t i) const noexcept { return items_[i]; }
    constexpr T& front() noexcept { return items_[0]; }
    constexpr const T& front() const noexcept { return items_[0]; }
    constexpr T& back() noexcept { return items_[size_ - 1]; }
    constexpr const T& back() const noexcept { return items_[size_ - 1]; }
    constexpr T* begin() noexcept { return items_.data(); }
    constexpr T* end() noexcept { return items_.data() + size_; }
    constexpr const T* begin() const noexcept { return items_.data(); }
    constexpr const T* end() const noexcept { return items_.data() + size_; }
    constexpr std::span<const T> view() const noexcept { return {items_.data(), size_}; }

    friend constexpr bool operator==(const BoundedList& a, const BoundedList& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::array<T, N> items_{};
    std::size_t size_ = 0;
};

/// A list whose first N elements live inline; only longer lists reach the heap. Used for the
/// router's per-event outputs and held-input records, which almost always stay short.
template <typename T, std::size_t N>
class InlineList {
public:
    InlineList() = default;
    InlineList(std::initializer_list<T> values) {
        for (const auto& v : values) {
            push_back(v);
        }
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    void push_back(T value) {
        if (!spilled_) {
            if (size_ < N) {
                inline_[size_++] = std::move(value);
                return;
            }
            heap_.reserve(2 * N);
            for (auto& item : inline_) {
                heap_.push_back(std::move(item));
            }
            spilled_ = true;
        }
        heap_.push_back(std::move(value));
        ++size_;
    }
    void clear() noexcept {
        size_ = 0;
        spilled_ = false;
        heap_.clear();
    }
    /// Removes every element equal to `value`; true when one was removed.
    bool removeAll(const T& value) {
        T* first = begin();
        T* last = end();
        T* kept = std::remove(first, last, value);
        const auto removed = static_cast<std::size_t>(last - kept);
        if (removed == 0) {
            return false;
        }
        if (spilled_) {
            heap_.resize(size_ - removed);
        }
        size_ -= removed;
        return true;
    }
    bool contains(const T& value) const noexcept { return std::find(begin(), end(), value) != end(); }

    T* data() noexcept { return spilled_ ? heap_.data() : inline_.data(); }
    const T* data() const noexcept { return spilled_ ? heap_.data() : inline_.data(); }
    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }
    std::span<const T> view() const noexcept { return {data(), size_}; }

    friend bool operator==(const InlineList& a, const InlineList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::array<T, N> inline_{};
    std::vector<T> heap_;
    std::size_t size_ = 0;
    bool spilled_ = false;
};

} // namespace ov::inputdetail
