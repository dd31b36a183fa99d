// Listening and dispatching connections to the protocol peers.
#include "tools/zepra_host/host_simulator.h"

#include <chrono>

#include "tools/common/tcp_relay.h"
#include "tools/zepra_host/approval_peer.h"
#include "tools/zepra_host/framed_peer.h"
#include "tools/zepra_host/settlement_peer.h"

namespace zepra::tools::host {
namespace {

constexpr int kStopPollMs = 100;
constexpr int kEndedPollMs = 10;

}  // namespace

HostSimulator::HostSimulator(HostOptions options, Transcript& transcript, CaptureFile* capture)
    : options_(std::move(options)), transcript_(transcript), capture_(capture) {}

bool HostSimulator::Listen(std::string& error) {
  const std::pair<Protocol, std::optional<std::uint16_t>> wanted[] = {
      {Protocol::kApproval, options_.approvalPort},
      {Protocol::kFramed, options_.framedPort},
      {Protocol::kSettlement, options_.settlementPort}};
  for (const auto& [protocol, port] : wanted) {
    if (!port) continue;
    const auto forward = options_.forwards.find(protocol);
    const bool tap = forward != options_.forwards.end();
    auto listener = tap ? TcpListener::Bind(options_.address, *port, error)
                        : TcpListener::Listen(options_.address, *port, error);
    if (!listener) return false;
    services_.push_back(Service{protocol, std::move(*listener), 0, nullptr});
    if (tap) {
      const std::string session = std::string(ProtocolName(protocol)) + " tap";
      services_.back().watch = std::make_unique<UpstreamWatch>(
          forward->second, options_.upstreamConnectLimitMs,
          [this, session](const std::string& text) { transcript_.Note(session, text); });
    }
  }
  // The tries of the hosts run side by side; each port listens once its host has answered.
  for (const auto& service : services_) {
    if (service.watch) service.watch->WaitForFirstAnswer();
  }
  FollowHosts();
  if (!options_.replayPath.empty()) {
    auto recording = LoadRecording(options_.replayPath, error);
    if (!recording) return false;
    recording_ = std::move(*recording);
    played_.assign(recording_.size(), false);
  }
  return true;
}

const RecordedSession* HostSimulator::NextRecorded(Protocol protocol) {
  const std::lock_guard<std::mutex> hold(recordingMutex_);
  for (std::size_t i = 0; i < recording_.size(); ++i) {
    if (!played_[i] && recording_[i].protocol == protocol) {
      played_[i] = true;
      return &recording_[i];
    }
  }
  return nullptr;
}

void HostSimulator::Forward(const std::string& name, Protocol protocol,
                            const Upstream& upstream, TcpConnection& connection) {
  const std::string target = upstream.address + ":" + std::to_string(upstream.port);
  transcript_.Note(name, "connection from " + connection.peer() + ", relayed to " + target);
  const StreamProtocol stream = StreamOf(protocol);
  const MessageKind kind = MessageKindOf(stream);
  std::optional<TcpConversation> captured;
  if (capture_ != nullptr) {
    captured.emplace(*capture_, connection.PeerEndpoint(),
                     Endpoint{Ipv4Value(upstream.address).value_or(0), upstream.port}, kind,
                     options_.showCardData);
  }
  std::string error;
  UpstreamWatch* watch = nullptr;
  for (auto& service : services_) {
    if (service.protocol == protocol) watch = service.watch.get();
  }
  TcpConnection host = watch->Connect(error);
  if (!host.open()) {
    // The library's connection was made before the host could be tried: it is reset, and
    // the port stops listening until the host takes connections again.
    transcript_.Note(name, "cannot reach the host: " + error +
                               "; the library's connection is reset, nothing was relayed");
    if (captured) captured->Ended(Direction::kToLibrary, SideEnd::kReset);
    connection.Abort();
    return;
  }
  RelayReport report;
  report.message = [&](Direction direction, const SplitMessage& message) {
    transcript_.Relayed(name, DirectionText(direction), message, kind);
  };
  report.note = [&](const std::string& text) { transcript_.Note(name, text); };
  RelayConnection(connection, host, stream, captured ? captured->Reporting(report) : report,
                  stop_);
}

int HostSimulator::FollowHosts() {
  int accepted = 0;
  for (auto& service : services_) {
    if (!service.watch) continue;
    const bool reachable = service.watch->reachable();
    if (reachable == service.listener.listening()) continue;
    const std::string session = std::string(ProtocolName(service.protocol)) + " tap";
    std::string error;
    if (reachable) {
      if (!service.listener.StartListening(error)) transcript_.Note(session, error);
      continue;
    }
    // Connections that came before the host was found gone are served (each tries the
    // host once more), then the port refuses.
    while (WaitForListeners({&service.listener}, 0) == 0) {
      TcpConnection connection = service.listener.Accept();
      if (!connection.open()) break;
      ++accepted;
      Start(service.protocol, ++service.connections, std::move(connection));
    }
    if (!service.listener.StopListening(error)) {
      transcript_.Note(session, error + "; trying to take the port again");
    }
  }
  return accepted;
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

void HostSimulator::Start(Protocol protocol, int number, TcpConnection connection) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, protocol, number, done, served = std::move(connection)]() mutable {
    ServeOne(protocol, number, std::move(served));
    done->store(true);
  });
  connections_.push_back({std::move(thread), done});
}

std::size_t HostSimulator::JoinEnded() {
  for (auto connection = connections_.begin(); connection != connections_.end();) {
    if (!connection->done->load()) {
      ++connection;
      continue;
    }
    connection->thread.join();
    connection = connections_.erase(connection);
  }
  return connections_.size();
}

void HostSimulator::Serve(const std::atomic<bool>& stop) {
  stop_ = &stop;
  std::vector<const TcpListener*> listeners;
  for (const auto& service : services_) listeners.push_back(&service.listener);
  int accepted = 0;
  while (!stop.load()) {
    accepted += FollowHosts();
    // Connections that have ended are joined as the simulator goes on, so a long run keeps
    // none; at the bound, the next connection waits in the listen queue.
    const std::size_t running = JoinEnded();
    const bool limitReached =
        options_.connectionLimit > 0 && accepted >= options_.connectionLimit;
    if (limitReached && running == 0) break;
    if (limitReached || running >= static_cast<std::size_t>(kMostConnections)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kEndedPollMs));
      continue;
    }
    const int ready = WaitForListeners(listeners, kStopPollMs);
    if (ready < 0) continue;
    Service& service = services_[static_cast<std::size_t>(ready)];
    TcpConnection connection = service.listener.Accept();
    if (!connection.open()) continue;
    ++accepted;
    Start(service.protocol, ++service.connections, std::move(connection));
  }
  // Each ends at its close or, seeing `stop`, at its next wait.
  for (auto& connection : connections_) connection.thread.join();
  connections_.clear();
}

void HostSimulator::ServeOne(Protocol protocol, int number, TcpConnection connection) {
  const std::string name = std::string(ProtocolName(protocol)) + "#" + std::to_string(number);
  const auto forward = options_.forwards.find(protocol);
  if (forward != options_.forwards.end()) {
    Forward(name, protocol, forward->second, connection);
    transcript_.Note(name, "connection ended");
    ++finished_;
    return;
  }
  const MessageKind kind = MessageKindOf(StreamOf(protocol));
  PeerSession session(connection, transcript_, name, BehaviourFor(options_, protocol, number),
                      kind, stop_);
  session.Note("connection from " + connection.peer());
  if (!options_.replayPath.empty()) {
    if (const RecordedSession* recorded = NextRecorded(protocol)) {
      ServeRecorded(session, *recorded);
    } else {
      session.Note("every recorded " + std::string(ProtocolName(protocol)) +
                   " connection has been played; closing");
    }
  } else {
    switch (protocol) {
      case Protocol::kApproval:
        ServeApproval(session, approvals_);
        break;
      case Protocol::kFramed:
        ServeFramed(session, approvals_);
        break;
      case Protocol::kSettlement:
        ServeSettlement(session, SettlementFolders{options_.inbox, options_.outbox});
        break;
    }
  }
  session.Close();
  session.Note("connection ended");
  ++finished_;
}

}  // namespace zepra::tools::host
