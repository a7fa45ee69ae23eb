/*
 * Translates an encoder failure's case into its analytics cause and its printed name; the system
 * status affects neither.
 */
#include "ports/encoding/EncodeRecords.h"

namespace ov {

EncoderFailureCause FrameEncoderFailure::cause() const noexcept {
    switch (which_) {
    case Case::configurationRejected: return EncoderFailureCause::rejected;
    case Case::encoderUnavailable: return EncoderFailureCause::busy;
    // Gives the same cause as configurationRejected, so only which() tells the two apart.
    case Case::failedBeyondBudget: return EncoderFailureCause::rejected;
    case Case::hardwareUnavailable: return EncoderFailureCause::noHardware;
    }
    // Reached only by a value outside the four enumerators.
    return EncoderFailureCause::rejected;
}

const char* FrameEncoderFailure::what() const noexcept {
    switch (which_) {
    case Case::configurationRejected: return "configurationRejected";
    case Case::encoderUnavailable: return "encoderUnavailable";
    case Case::failedBeyondBudget: return "failedBeyondBudget";
    case Case::hardwareUnavailable: return "hardwareUnavailable";
    }
    return "unknown";
}

} // namespace ov
