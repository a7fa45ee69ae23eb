/*
 * Writes and reads the bodies of the camera state and format request messages. Both go through
 * WireCameraFormat, which puts its members straight into the enclosing object, so neither message
 * has a nested format. The CameraState constructor settles which combinations of availability and
 * format can exist, and its reader and writer rely on that.
 */
#include "wire/control/CameraMessages.h"

#include "wire/control/ControlReading.h"
#include "wire/text/ObjectFields.h"

namespace ov::wire {

void WireCameraFormat::write(ObjectFields& fields) const {
    fields.integer("width", width);
    fields.integer("height", height);
    fields.integer("frameRate", frameRate);
}

WireCameraFormat WireCameraFormat::read(FieldReader& reader) {
    WireCameraFormat format;
    format.width = reader.clampedEvenInteger("width", dimensions.lower, dimensions.upper);
    format.height = reader.clampedEvenInteger("height", dimensions.lower, dimensions.upper);
    const auto rate = reader.optionalClampedInteger<std::uint32_t>("frameRate", frameRates.lower, frameRates.upper);
    if (!rate) {
        reader.fail(FieldFault::missing, "frameRate");
    }
    format.frameRate = *rate;
    return format;
}

CameraState::CameraState(WireCameraAvailability availability, std::optional<WireCameraFormat> largest,
                         bool holdsPicture) noexcept
    : availability_(availability), largest_(std::move(largest)), holdsPicture_(holdsPicture) {
    // After these two branches a format is present exactly when the state is ready, so write can
    // test the format alone. The holdsPicture flag is kept for any availability.
    if (availability_ != WireCameraAvailability::ready) {
        largest_.reset();
    } else if (!largest_) {
        availability_ = WireCameraAvailability::failed;
    }
}

void CameraState::write(ObjectFields& fields) const {
    fields.token("availability", availability_);
    if (largest_) {
        largest_->write(fields);
    }
    // False is left out of the body, and read turns the absent member back into false.
    if (holdsPicture_) {
        fields.boolean("holdsPicture", true);
    }
}

CameraState CameraState::read(FieldReader& reader) {
    const auto availability = requiredTokenOr(reader, "availability", WireCameraAvailability::failed);
    std::optional<WireCameraFormat> largest;
    // Format members are asked for only when ready, so a "denied" body needs no width, height or
    // frame rate.
    if (availability == WireCameraAvailability::ready) {
        largest = WireCameraFormat::read(reader);
    }
    const bool holdsPicture = reader.optionalBool("holdsPicture").value_or(false);
    return CameraState(availability, largest, holdsPicture);
}

void CameraFormatRequest::write(ObjectFields& fields) const { format.write(fields); }
CameraFormatRequest CameraFormatRequest::read(FieldReader& reader) {
    return CameraFormatRequest{WireCameraFormat::read(reader)};
}

}  // namespace ov::wire
