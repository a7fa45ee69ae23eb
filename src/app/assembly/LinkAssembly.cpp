#include "app/assembly/LinkAssembly.h"

#include "application/registry/ConnectionIdentityVault.h"
#include "application/registry/SharedIdentityAdoption.h"
#include "discovery/AvahiServiceRegistrar.h"
#include "discovery/DNSServicePeerAdvertiser.h"
#include "platform/account/DisplayAccountPaths.h"
#include "platform/account/DisplayAccountRecordFile.h"
#include "platform/clock/UptimeClock.h"
#include "platform/logging/SystemLogSink.h"
#include "platform/network/InterfaceListWatch.h"
#include "platform/network/NetlinkLinkInspector.h"
#include "platform/power/SysfsPowerSourceMonitor.h"
#include "platform/security/OwnerOnlyFileSecureStore.h"
#include "platform/security/SharedIdentityFile.h"
#include "platform/store/JsonDocumentSettingsStore.h"
#include "transport/identity/SigningIdentitySeedFactory.h"
#include "transport/listener/TCPConnectionListener.h"

#include <string>

namespace ov::app::assembly {

LinkParts::LinkParts() = default;
LinkParts::LinkParts(LinkParts&&) noexcept = default;
LinkParts& LinkParts::operator=(LinkParts&&) noexcept = default;
LinkParts::~LinkParts() = default;

asio::awaitable<LinkParts> buildLink(const ServiceParts& services, LinkInputs inputs) {
    const ConnectEnvironment& environment = inputs.environment;
    const auto& log = inputs.log;
    ConnectionIdentityVault vault(std::make_shared<OwnerOnlyFileSecureStore>(environment.identifier),
                                  std::make_shared<SigningIdentitySeedFactory>(), log);
    // Every account of this machine presents the identity of the shared record; only the
    // Display account may claim it when there is none yet.
    const auto account =
        displayAccountEnvironment(readDisplayAccountRecord(std::string(DisplayAccountPaths::recordPath)));
    SharedIdentityFile sharedRecord(inputs.pool, std::string(DisplayAccountPaths::sharedFolder), services.suite.name);
    SharedIdentityAdoption adoption(sharedRecord, *services.settings, vault, account.isDisplayAccount(), *log);
    co_await adoption.run();

    LinkParts link;
    link.interfaceList = std::make_unique<InterfaceListWatch>(*log);
    DisplayReachabilityServices& reachability = link.ports.reachability;
    reachability.local = LocalAdmission{
        TCPConnectionListener::make(inputs.pool, inputs.clock, log),
        std::make_shared<DNSServicePeerAdvertiser>(inputs.pool, *environment.serviceType(), *inputs.clock, *log,
                                                   link.interfaceList.get(), std::make_unique<AvahiServiceRegistrar>())};
    // The link inventory reads NetworkManager's services of the links where it runs.
    auto links = NetlinkLinkInspector::make(
        inputs.pool, inputs.clock, log,
        LinkInventoryReader("/sys", std::make_unique<const NetworkConfigurationReader>(log)));
    link.ports.cablePorts = links;
    reachability.linkInspector = std::move(links);
    reachability.powerSource = std::make_shared<SysfsPowerSourceMonitor>(*log);
    reachability.identity = vault;
    co_return link;
}

} // namespace ov::app::assembly
