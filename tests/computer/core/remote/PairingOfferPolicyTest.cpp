/*
 * Takes a pairing offer through its life: it is opened, one device asks, digits are entered, and
 * it ends by expiry, spent attempts, pairing or an explicit finish. The offer carries its state
 * from call to call, so it must be open before a device can ask, and a device must be asking
 * before digits count. The time is passed in with the calls that need it, so no test waits. How
 * the offer ended decides what a later arrival is told.
 */
#include "computer/core/remote/PairingOfferPolicy.h"

#include <gtest/gtest.h>

namespace ov::pairing_offer_policy_test {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

// Two random identifiers stand for two devices; the tests rely on their being different, not on
// their values.
const InstallationID pad = InstallationID::random();
const InstallationID phone = InstallationID::random();

PairingOfferPolicy openedAt(double seconds) {
    PairingOfferPolicy offer;
    // The second argument must be 0 here: the last test shows that 1 makes open refuse. A failed
    // check is reported but does not stop the helper.
    EXPECT_TRUE(offer.open(at(seconds), 0));
    return offer;
}

TEST(PairingOfferPolicyTest, ExpiresExactlyAtItsLife) {
    auto late = openedAt(100);
    // The offer lives 600 seconds, so one opened at 100 ends at 700. The end instant itself is
    // already outside.
    EXPECT_TRUE(late.isOpen(at(699.999)));
    EXPECT_FALSE(late.isOpen(at(700)));
    EXPECT_EQ(late.arrive(pad, false, 0, at(700)), PairingArrival::expired);
    // No call to expire came before this; the late arrival was enough to record the end.
    EXPECT_EQ(late.end(), PairingOfferEnd::expired);

    auto inTime = openedAt(100);
    EXPECT_EQ(inTime.arrive(pad, false, 0, at(699.999)), PairingArrival::ask);

    auto expiring = openedAt(100);
    expiring.expire(at(699));
    EXPECT_TRUE(expiring.isOpen(at(699)));
    expiring.expire(at(700));
    EXPECT_EQ(expiring.end(), PairingOfferEnd::expired);
    // Even correct digits are not weighed once the offer has ended.
    EXPECT_EQ(expiring.enter(true, at(701)), PairingDigitsOutcome::notAsked());
}

TEST(PairingOfferPolicyTest, FiveWrongEntriesSpendTheOffer) {
    auto offer = openedAt(0);
    EXPECT_EQ(offer.enter(false, at(1)), PairingDigitsOutcome::notAsked()); // nobody asked yet
    offer.arrive(pad, false, 0, at(1));
    // Five attempts count down as 4, 3, 2, 1, 0. The first result is 4, so the entry made before
    // anybody asked cost nothing, and the entry that reports 0 also ends the offer.
    for (std::int64_t left = 4; left >= 0; --left) {
        EXPECT_EQ(offer.enter(false, at(2)), PairingDigitsOutcome::wrong(left));
    }
    EXPECT_EQ(offer.end(), PairingOfferEnd::attemptsSpent);
    EXPECT_EQ(offer.enter(false, at(3)), PairingDigitsOutcome::notAsked());
    EXPECT_EQ(offer.arrive(pad, false, 0, at(3)), PairingArrival::expired);
}

TEST(PairingOfferPolicyTest, OneDeviceAtATimeAndTheDeviceLimit) {
    auto offer = openedAt(0);
    EXPECT_EQ(offer.arrive(pad, false, 0, at(1)), PairingArrival::ask);
    EXPECT_EQ(offer.enter(false, at(2)), PairingDigitsOutcome::wrong(4));
    // The pad still holds the offer, so a second device is turned away without disturbing it.
    EXPECT_EQ(offer.arrive(phone, false, 0, at(3)), PairingArrival::used);
    offer.leave(phone); // not the one asked
    EXPECT_EQ(offer.asking(), pad);
    offer.leave(pad);
    EXPECT_EQ(offer.arrive(phone, false, 0, at(4)), PairingArrival::ask);
    // Attempts belong to the offer and not to the device: the pad's wrong entry stays spent after
    // the phone takes over.
    EXPECT_EQ(offer.attemptsLeft(), 4);

    auto full = openedAt(0);
    // With a count of 10 a device passed as false is refused, while the same device passed as true
    // may ask. A count of 9 still leaves room.
    EXPECT_EQ(full.arrive(pad, false, 10, at(1)), PairingArrival::deviceLimit);
    // A refused device does not become the one asking, so the offer stays free for the next
    // arrival.
    EXPECT_EQ(full.asking(), std::nullopt);
    EXPECT_EQ(full.arrive(pad, true, 10, at(1)), PairingArrival::ask);
    auto nine = openedAt(0);
    EXPECT_EQ(nine.arrive(phone, false, 9, at(1)), PairingArrival::ask);

    EXPECT_EQ(nine.enter(true, at(2)), PairingDigitsOutcome::paired());
    EXPECT_EQ(nine.end(), PairingOfferEnd::paired);
    // After a successful pairing later arrivals hear that the offer was used, unlike after expiry,
    // spent attempts or a decline, where they hear that it expired.
    EXPECT_EQ(nine.arrive(pad, false, 0, at(3)), PairingArrival::used);
}

TEST(PairingOfferPolicyTest, OpeningAndFinishing) {
    PairingOfferPolicy offer;
    EXPECT_FALSE(offer.open(at(0), 1));
    // A refused opening leaves no trace: the offer still equals a newly built one.
    EXPECT_EQ(offer, PairingOfferPolicy());
    EXPECT_EQ(offer.arrive(pad, false, 0, at(0)), PairingArrival::expired);

    offer.open(at(0), 0);
    offer.finish(PairingOfferEnd::declined);
    EXPECT_EQ(offer.end(), PairingOfferEnd::declined);
    offer.finish(PairingOfferEnd::closed); // a closed offer keeps its end
    EXPECT_EQ(offer.end(), PairingOfferEnd::declined);
    EXPECT_EQ(offer.arrive(pad, false, 0, at(1)), PairingArrival::expired);

    // Opening again starts afresh whatever the state.
    offer.open(at(5), 0);
    EXPECT_EQ(offer.attemptsLeft(), 5);
    EXPECT_EQ(offer.end(), std::nullopt);
    // The life is counted from the new opening: 5 + 600 = 605.
    EXPECT_EQ(offer.expiresAt(), at(605));
}

} // namespace
} // namespace ov::pairing_offer_policy_test
