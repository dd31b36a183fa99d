// Listening and dispatching connections to the protocol peers.
#include "tools/zepra_host/host_simulator.h"

#include "tools/zepra_host/approval_peer.h"
#include "tools/zepra_host/framed_peer.h"
#include "tools/zepra_host/settlement_peer.h"

namespace zepra::tools::host {
namespace {

constexpr int kStopPollMs = 100;

}  // namespace

HostSimulator::HostSimulator(HostOptions options, Transcript& transcript)
    : options_(std::move(options)), transcript_(transcript) {}

bool HostSimulator::Listen(std::string& error) {
  const std::pair<Protocol, std::optional<std::uint16_t>> wanted[] = {
      {Protocol::kApproval, options_.approvalPort},
      {Protocol::kFramed, options_.framedPort},
      {Protocol::kSettlement, options_.settlementPort}};
  for (const auto& [protocol, port] : wanted) {
    if (!port) continue;
    auto listener = TcpListener::Listen(options_.address, *port, error);
    if (!listener) return false;
    services_.push_back(Service{protocol, std::move(*listener)});
  }
  return true;
}

std::optional<std::uint16_t> HostSimulator::PortOf(Protocol protocol) const {
  for (const auto& service : services_) {
    if (service.protocol == protocol) return service.listener.port();
  }
  return std::nullopt;
}

std::string HostSimulator::PortsText() const {
  std::string text;
  for (const auto& service : services_) {
    text += std::string(ProtocolName(service.protocol)) + "=" +
            std::to_string(service.listener.port()) + "\n";
  }
  return text;
}

void HostSimulator::Serve(const std::atomic<bool>& stop) {
  std::vector<const TcpListener*> listeners;
  for (const auto& service : services_) listeners.push_back(&service.listener);
  while (!stop.load()) {
    if (options_.connectionLimit > 0 && finished_.load() >= options_.connectionLimit) return;
    const int ready = WaitForListeners(listeners, kStopPollMs);
    if (ready < 0) continue;
    Service& service = services_[static_cast<std::size_t>(ready)];
    TcpConnection connection = service.listener.Accept();
    if (!connection.open()) continue;
    ++service.connections;
    ServeOne(service.protocol, service.connections, std::move(connection));
  }
}

void HostSimulator::ServeOne(Protocol protocol, int number, TcpConnection connection) {
  const std::string name = std::string(ProtocolName(protocol)) + "#" + std::to_string(number);
  PeerSession session(connection, transcript_, name, BehaviourFor(options_, protocol, number));
  session.Note("connection from " + connection.peer());
  switch (protocol) {
    case Protocol::kApproval:
      ServeApproval(session, ++approvals_);
      break;
    case Protocol::kFramed:
      ServeFramed(session, ++approvals_);
      break;
    case Protocol::kSettlement:
      ServeSettlement(session, SettlementFolders{options_.inbox, options_.outbox});
      break;
  }
  session.Close();
  session.Note("connection ended");
  ++finished_;
}

}  // namespace zepra::tools::host
