#pragma once

#include "core/common/EnumTokens.h"
#include "core/concurrency/AsyncQueue.h"
#include "core/session/Permissions.h"
#include "core/updates/UpdateStatus.h"

#include <asio/awaitable.hpp>

#include <functional>

namespace ov {

struct AnalyticsEvent;
struct AnalyticsUserProperties;

enum class CameraPermission { notDetermined, denied, granted };

template <>
struct EnumTokens<CameraPermission> {
    static constexpr std::array<std::string_view, 3> tokens{"notDetermined", "denied", "granted"};
};

enum class MicrophonePermission { notDetermined, denied, granted };

template <>
struct EnumTokens<MicrophonePermission> {
    static constexpr std::array<std::string_view, 3> tokens{"notDetermined", "denied", "granted"};
};

class PermissionService {
public:
    virtual ~PermissionService() = default;
    virtual asio::awaitable<ScreenRecordingPermission> screenRecording() = 0;
    /// Its changes while the application runs.
    virtual AsyncQueue<ScreenRecordingPermission> screenRecordingUpdates() = 0;
    /// Has the system ask; the outcome arrives through the two above.
    virtual asio::awaitable<void> requestScreenRecording() = 0;
    virtual asio::awaitable<LocalNetworkAccess> localNetworkAccess() = 0;
};

class CameraPermissionService {
public:
    virtual ~CameraPermissionService() = default;
    /// Now, without asking.
    virtual CameraPermission camera() = 0;
    /// A determined permission comes back at once; otherwise the user is asked.
    virtual asio::awaitable<CameraPermission> requestCamera() = 0;
};

class MicrophonePermissionService {
public:
    virtual ~MicrophonePermissionService() = default;
    virtual MicrophonePermission microphone() = 0;
    virtual asio::awaitable<MicrophonePermission> requestMicrophone() = 0;
};

/// Records product-analytics events; returns at once and never fails toward the caller.
class AnalyticsRecorder {
public:
    virtual ~AnalyticsRecorder() = default;
    virtual void record(const AnalyticsEvent& event) = 0;
    /// The properties that accompany later events.
    virtual void setUserProperties(const AnalyticsUserProperties& properties) = 0;
};

/// The application's own software updates.
class UpdateService {
public:
    virtual ~UpdateService() = default;
    /// The state now and every change of it.
    virtual AsyncQueue<UpdateStatus> statusUpdates() = 0;
    /// The result arrives as status.
    virtual asio::awaitable<void> checkForUpdates() = 0;
    /// Installs a ready update; the application is replaced and relaunched.
    virtual asio::awaitable<void> installUpdate() = 0;
    /// True when the application can be replaced without an administrator's password.
    virtual asio::awaitable<bool> installsWithoutAuthorization() = 0;
    /// Called on the main thread with true when the service announces it will quit and relaunch,
    /// and with false when an announced relaunch does not happen. Replaces the previous handler;
    /// callable from any thread.
    virtual void setRelaunchHandler(std::function<void(bool)> handler) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::CameraPermission> : ov::TokenHash<ov::CameraPermission> {};
template <>
struct std::hash<ov::MicrophonePermission> : ov::TokenHash<ov::MicrophonePermission> {};
