#pragma once

#include "core/logging/LogSink.h"

#include <memory>
#include <optional>
#include <string>

namespace ov::sound {

/// Where the sound engine finds its sound server and how it names itself there.
struct PulseSoundSettings {
    /// A server address ("unix:/run/user/1000/pulse/native"); none for the desktop's default.
    std::optional<std::string> server;
    std::string applicationName = "Orvane";
    std::shared_ptr<LogSink> log;
};

} // namespace ov::sound
