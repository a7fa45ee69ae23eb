/*
 * Streams from a real camera when the machine has one. The test opens the nodes the directory
 * lists, gathers facts and a description from each one that answers, and lets the rule pick one by
 * index. That node is opened again for the stream, which is configured before it is started and
 * hands its pictures to a counting sink, where the test waits for ten of them.
 */
#include "camera/capture/V4L2CameraStream.h"
#include "camera/device/CameraDeviceRule.h"
#include "camera/device/PosixVideoDevice.h"
#include "camera/device/UdevCameraDirectory.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <condition_variable>
#include <mutex>

namespace ov::real_camera_test {

using namespace ov::camera;
using namespace std::chrono_literals;

class CountingSink final : public CameraStreamSink {
public:
    void streamDidCapture(std::shared_ptr<CameraPicture>, std::optional<std::int64_t>) override {
        const std::lock_guard lock(mutex_);
        ++pictures;
        changed_.notify_all();
    }
    void streamStalled() override {}
    void streamResumed() override {}
    void streamEnded(int, std::string_view) override {}
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return pictures >= count; });
    }
    int pictures = 0;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Runs only where this machine has a camera this user may open; this kernel and CI have none.
TEST(RealCamera, StreamsThePicturesOfTheCameraTheRuleChooses) {
    UdevCameraDirectory directory;
    PosixVideoDevices devices;
    std::vector<CameraDeviceFacts> facts;
    std::vector<V4L2DeviceDescription> descriptions;
    std::vector<std::string> nodes;
    for (const auto& node : directory.nodes()) {
        int error = 0;
        if (auto device = devices.open(node.node, error)) {
            if (auto description = V4L2DeviceReading::describe(*device)) {
                // The three lists grow together, and only for a node that was opened and
                // described, so the index the rule returns for facts also names the right entry in
                // descriptions and nodes.
                facts.push_back(CameraDeviceReading::facts(node, *description));
                descriptions.push_back(*description);
                nodes.push_back(node.node);
            }
        }
    }
    const auto chosen = CameraDeviceRule::choose(facts);
    if (!chosen) {
        GTEST_SKIP() << "no V4L2 camera this user may open is present (no /dev/video* capture device here)";
    }
    const auto choice = CameraDeviceFormatChoice::make({640, 360}, facts[*chosen].formats);
    ASSERT_TRUE(choice);
    int error = 0;
    // Declared ahead of the stream, so the sink is destroyed after it and outlives the object that
    // calls it.
    CountingSink sink;
    V4L2CameraStream stream(devices.open(nodes[*chosen], error));
    const auto& format = descriptions[*chosen].formats[static_cast<std::size_t>(choice->formatIndex)];
    ASSERT_EQ(stream.configure(format, 30), 0);
    ASSERT_EQ(stream.start({640, 360}, sink), 0);
    EXPECT_TRUE(sink.waitFor(10));
    stream.stop();
}

} // namespace ov::real_camera_test
