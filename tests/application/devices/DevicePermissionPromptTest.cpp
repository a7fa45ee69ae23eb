/*
 * Checks which answers to a permission question reach analytics. Each row passes an answer to
 * reportPromptAnswer with a callback that collects events, and the collected list must match the
 * row's exactly, an empty list meaning no call. A last call passes an empty callback and must
 * simply return.
 */
#include "application/devices/DevicePermissionPrompt.h"

#include "ports/system/PermissionPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::device_permission_prompt_test {
namespace {

using Answer = DevicePermissionPrompt::Answer<CameraPermission>;

TEST(DevicePermissionPromptAnswer, OnlyAPromptTheUserAnsweredIsRecordedWithItsOutcome) {
    const struct {
        Answer answer;
        std::vector<AnalyticsEvent> recorded;
    } cases[] = {
        {{CameraPermission::granted, true}, {AnalyticsEvent::cameraPermission(CameraPermissionOutcome::granted)}},
        {{CameraPermission::denied, true}, {AnalyticsEvent::cameraPermission(CameraPermissionOutcome::denied)}},
        {{CameraPermission::notDetermined, true}, {}}, // the prompt went away unanswered
        {{CameraPermission::granted, false}, {}},      // decided before this ask
        {{CameraPermission::denied, false}, {}},
    };
    for (const auto& entry : cases) {
        std::vector<AnalyticsEvent> recorded;
        // The outcome type is named explicitly, and the event factory is passed as a function
        // pointer. The callback must run before the function returns, because the list is compared
        // straight afterwards.
        reportPromptAnswer<CameraPermissionOutcome>(entry.answer, [&](const AnalyticsEvent& event) { recorded.push_back(event); },
                                                    &AnalyticsEvent::cameraPermission);
        EXPECT_EQ(recorded, entry.recorded) << static_cast<int>(entry.answer.permission) << " " << entry.answer.isPromptAnswer;
    }
    // Without analytics nothing is called.
    reportPromptAnswer<CameraPermissionOutcome>(Answer{CameraPermission::granted, true}, DeviceAnalytics{},
                                                &AnalyticsEvent::cameraPermission);
}

} // namespace
} // namespace ov::device_permission_prompt_test
