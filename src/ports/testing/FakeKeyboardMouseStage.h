#pragma once

#include "ports/input/KeyboardMouseCapture.h"
#include "ports/stage/StagePointerSurfaces.h"

#include <map>
#include <optional>
#include <vector>

namespace ov::testing {

/// Keeps the handler the forwarder installs so the test can feed it input; records system-key
/// requests. Main-thread only, as the real capture.
class FakeKeyboardMouseCapture final : public KeyboardMouseCapture {
public:
    void start(Handler handler) override { handler_ = std::move(handler); }
    void takeSystemKeys(bool take) override { takesSystemKeys = take; }

    /// Feeds one event; false when nothing is attached.
    bool feed(const LocalInput& input) { return handler_ ? handler_(input) : false; }

    bool takesSystemKeys = false;

private:
    Handler handler_;
};

/// Computers' surfaces on a stage the test lays out; records echoes and the local pointer.
class FakeStagePointerSurfaces final : public StagePointerSurfaces {
public:
    std::optional<KeyboardMouseTileGeometry> geometry(InstallationID installation) const override {
        const auto found = geometries.find(installation);
        return found == geometries.end() ? std::nullopt : std::optional(found->second);
    }
    void echo(const std::optional<PointerEcho>& echo, InstallationID on) override {
        if (echo) {
            echoes.insert_or_assign(on, *echo);
        } else {
            echoes.erase(on);
        }
    }
    PointerMotion pointerMotion(InstallationID installation) const override {
        const auto found = motions.find(installation);
        return found == motions.end() ? PointerMotion::points : found->second;
    }
    void showsLocalPointer(bool shows) override { showsPointer = shows; }

    std::map<InstallationID, KeyboardMouseTileGeometry> geometries;
    std::map<InstallationID, PointerMotion> motions;
    std::map<InstallationID, PointerEcho> echoes;
    bool showsPointer = false;
};

} // namespace ov::testing
