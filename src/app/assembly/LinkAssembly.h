#pragma once

#include "app/ConnectEnvironment.h"
#include "app/RoleApplication.h"
#include "app/assembly/ServicesAssembly.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>

namespace ov {
class InterfaceListWatching;
class SystemLogSink;
class UptimeClock;
} // namespace ov

namespace ov::app::assembly {

/// What the display's link is made from.
struct LinkInputs {
    const ConnectEnvironment& environment;
    std::shared_ptr<SystemLogSink> log;
    std::shared_ptr<UptimeClock> clock;
    /// The I/O runtime.
    asio::any_io_executor pool;
};

/// How computers reach the display: its ports' reachability (listener, advertiser, link inspector,
/// power source, connection identity) and the interface list the advertiser follows, which must
/// outlive the role.
struct LinkParts {
    std::unique_ptr<InterfaceListWatching> interfaceList;
    DisplayPorts ports;

    LinkParts();
    LinkParts(LinkParts&&) noexcept;
    LinkParts& operator=(LinkParts&&) noexcept;
    ~LinkParts();
};

/// Makes the connection identity (adopting the shared record's) and the display's reachability, on
/// the I/O runtime. The environment's service type must be valid (the program checks it at launch).
asio::awaitable<LinkParts> buildLink(const ServiceParts& services, LinkInputs inputs);

} // namespace ov::app::assembly
