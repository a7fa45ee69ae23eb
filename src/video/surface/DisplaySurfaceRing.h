#pragma once

#include "video/surface/DisplaySurface.h"
#include "video/surface/DisplaySurfaceBudget.h"
#include "video/surface/RawPictureGeometry.h"
#include "wire/media/WireColourTags.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::video {

/// A surface could not be made; `status` is the surface status.
class SurfaceCreationFailure : public std::exception {
public:
    explicit SurfaceCreationFailure(std::int32_t status) noexcept : status_(status) {}
    std::int32_t status() const noexcept { return status_; }
    const char* what() const noexcept override { return "surface creation failed"; }

private:
    std::int32_t status_;
};

/// The description of the pictures a slot's surface carries, made once per colour.
struct VideoFormatDescription {
    PixelLayout layout = PixelLayout::nv12VideoRange;
    PixelSize size;
    wire::WireColourTags colour;
    friend bool operator==(const VideoFormatDescription&, const VideoFormatDescription&) = default;
};

/// A small, growable set of surfaces of one picture geometry, reused round robin: a surface is
/// free again as soon as nothing uses it. The ring starts with three surfaces, which no other ring's
/// bytes can refuse, and grows one at a time up to five while the display-wide budget allows; every
/// surface it holds is counted in the budget.
/// Used only under its owner's lock.
class DisplaySurfaceRing {
public:
    static constexpr std::int64_t baseCount = 3;
    static constexpr std::int64_t standardCapacityLimit = 5;

    struct Slot {
        std::shared_ptr<DisplaySurface> surface;
        std::optional<VideoFormatDescription> description;
        std::optional<wire::WireColourTags> colour;
    };

    /// The result of looking for a surface to fill.
    struct Claim {
        enum class Case { claimed, grew, growthFailed, exhausted };
        Case which = Case::exhausted;
        std::int64_t index = 0;   // of `claimed` and `grew`
        std::int32_t status = 0;  // of `growthFailed`
        friend bool operator==(const Claim&, const Claim&) = default;
    };

    /// Makes one surface for a geometry; throws `SurfaceCreationFailure`.
    using SurfaceMaker = std::function<std::shared_ptr<DisplaySurface>(const RawPictureGeometry&)>;

    /// The budget is the display's, kept by whoever owns the ring and outliving it.
    explicit DisplaySurfaceRing(DisplaySurfaceBudget& budget, SurfaceMaker maker = {});
    ~DisplaySurfaceRing();
    DisplaySurfaceRing(DisplaySurfaceRing&&) = delete;

    /// Gives every held byte back and makes three surfaces of the geometry, held in the budget
    /// whatever it holds already, however large they are; throws `SurfaceCreationFailure`, leaving
    /// the ring empty.
    void rebuild(const RawPictureGeometry& geometry);
    Claim claimFreeSlot();
    /// Gives every held byte back and empties the ring.
    void releaseAll();
    /// Moves the search start past a slot whose frame finished.
    void advancePast(std::int64_t slot) noexcept;

    static std::shared_ptr<DisplaySurface> makeSurface(const RawPictureGeometry& geometry);

    const std::optional<RawPictureGeometry>& geometry() const noexcept { return geometry_; }
    std::vector<Slot>& slots() noexcept { return slots_; }
    const std::vector<Slot>& slots() const noexcept { return slots_; }
    std::int64_t cursor() const noexcept { return cursor_; }
    std::int64_t capacityLimit() const noexcept { return capacityLimit_; }
    std::int64_t heldBytes() const noexcept { return heldBytes_; }
    DisplaySurfaceBudget& budget() const noexcept { return budget_; }

private:
    std::shared_ptr<DisplaySurface> make(const RawPictureGeometry& geometry) const;

    std::optional<RawPictureGeometry> geometry_;
    DisplaySurfaceBudget& budget_;
    SurfaceMaker maker_;
    std::vector<Slot> slots_;
    std::int64_t cursor_ = 0;
    std::int64_t capacityLimit_ = standardCapacityLimit;
    std::int64_t heldBytes_ = 0;
};

} // namespace ov::video
