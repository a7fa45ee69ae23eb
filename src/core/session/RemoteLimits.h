/*
 * Collects the compile-time limits for remote-device links in one place, as plain constants with
 * no behaviour of their own. RemoteScreenList::make reads the screen limit from here. Several
 * values only make sense relative to each other, and nothing here checks those relations, so
 * compare neighbours before changing one.
 */
#pragma once

#include "core/display/PixelSize.h"
#include "core/time/BitRate.h"
#include "core/time/TimeSpan.h"

#include <array>

namespace ov {

/// The fixed limits of remote-device links: pairing, reconnects, silence, rates and the camera.
struct RemoteLimits {
    // The type serves only as a named scope, so creating an object of it is a compile error.
    RemoteLimits() = delete;

    static constexpr TimeSpan pairingOfferLife = TimeSpan::seconds(600L);
    static constexpr int pairingAttempts = 5;
    static constexpr int devicesPerComputer = 10;
    // One more than devicesPerComputer, but a separate literal: raising one does not move the
    // other.
    static constexpr int announcementsPerComputer = 11;
    static constexpr TimeSpan connectDeadline = TimeSpan::seconds(120L);
    static constexpr TimeSpan pairingDeadline = TimeSpan::seconds(25L);
    static constexpr TimeSpan handshakeAge = TimeSpan::seconds(15L);
    static constexpr TimeSpan relayRequestDelay = TimeSpan::seconds(3L);
    static constexpr TimeSpan handOverQuickPeriod = TimeSpan::seconds(30L);
    static constexpr TimeSpan handOverQuickDelay = TimeSpan::seconds(2L);
    static constexpr TimeSpan handOverSlowDelay = TimeSpan::seconds(8L);
    // Each delay doubles the one before. Together they make 1 + 2 + 4 + 8 = 15 seconds, well
    // inside the 120 seconds of reconnectWindow.
    static constexpr std::array<TimeSpan, 4> reconnectDelays{TimeSpan::seconds(1L), TimeSpan::seconds(2L),
                                                             TimeSpan::seconds(4L), TimeSpan::seconds(8L)};
    static constexpr TimeSpan reconnectWindow = TimeSpan::seconds(120L);
    static constexpr TimeSpan awayLinkHold = TimeSpan::seconds(30L);
    static constexpr TimeSpan ownerCheckReuse = TimeSpan::seconds(300L);
    static constexpr TimeSpan pathSilence = TimeSpan::seconds(3L);
    static constexpr TimeSpan linkSilence = TimeSpan::seconds(20L);
    static constexpr int halfOpenHandshakesPerPairing = 4;
    // The start rate lies between this floor and the relay rate.
    static constexpr BitRate rateFloor{600'000};
    static constexpr BitRate startRate{2'000'000};
    static constexpr BitRate relayRate{4'000'000};
    static constexpr int relayRoomsPerDevice = 2;
    static constexpr int relayRoomsPerComputer = 4;
    static constexpr PixelSize cameraRaster{1280, 720};
    // Lies above the camera floor and below both camera ceilings, the lower of which is 1'500'000.
    static constexpr BitRate cameraStartRate{1'000'000};
    static constexpr BitRate cameraRateFloor{300'000};
    static constexpr BitRate cameraSameNetworkCeiling{3'000'000};
    static constexpr BitRate cameraInternetCeiling{1'500'000};
    static constexpr int screens = 16;
};

} // namespace ov
