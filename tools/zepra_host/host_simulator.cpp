// Listening and dispatching connections to the protocol peers.
#include "tools/zepra_host/host_simulator.h"

#include <chrono>
#include <utility>

#include "tools/common/tcp_relay.h"
#include "tools/zepra_host/approval_peer.h"
#include "tools/zepra_host/framed_peer.h"
#include "tools/zepra_host/settlement_peer.h"

namespace zepra::tools::host {
namespace {

// Opens a listener for each configured port, then runs one accept loop that hands every connection
// either to a relay thread or to a peer played on the loop's own thread. Listen has to succeed
// before Serve, because it fills the services and the recording that the later steps read. Inside
// the loop, the index of the ready listener selects the service, and ServeOne names the connection
// and picks the relay, the replay or a live peer for it. Relay threads and the loop share the
// transcript and the atomic finished_ counter, against which the connection limit is tested.
constexpr int kStopPollMs = 100;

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

void HostSimulator::FollowHosts() {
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
      ++accepted_;
      waiting_.push_back({service.protocol, ++service.connections, std::move(connection)});
    }
    if (!service.listener.StopListening(error)) {
      transcript_.Note(session, error + "; trying to take the port again");
    }
  }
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

std::optional<HostSimulator::Accepted> HostSimulator::NextConnection() {
  std::vector<const TcpListener*> listeners;
  for (const auto& service : services_) listeners.push_back(&service.listener);
  for (;;) {
    if (stop_->load()) return std::nullopt;
    FollowHosts();
    if (!waiting_.empty()) {
      Accepted next = std::move(waiting_.front());
      waiting_.pop_front();
      return next;
    }
    if (options_.connectionLimit > 0 && accepted_ >= options_.connectionLimit)
      return std::nullopt;
    const int ready = WaitForListeners(listeners, kStopPollMs);
    if (ready < 0) continue;
    Service& service = services_[static_cast<std::size_t>(ready)];
    TcpConnection connection = service.listener.Accept();
    if (!connection.open()) continue;
    ++accepted_;
    return Accepted{service.protocol, ++service.connections, std::move(connection)};
  }
}

void HostSimulator::AddWorker() {
  ++idle_;
  {
    const std::lock_guard<std::mutex> hold(endedMutex_);
    ++running_;
  }
  workers_.emplace_back([this] {
    Work();
    const std::lock_guard<std::mutex> hold(endedMutex_);
    --running_;
    ended_.notify_all();
  });
}

void HostSimulator::Work() {
  for (;;) {
    std::optional<Accepted> next;
    {
      const std::lock_guard<std::mutex> lead(leaderMutex_);
      next = NextConnection();
      if (!next) {
        --idle_;
        return;
      }
      // While this one is served, another thread waits for the next connection: one
      // already there, or a new one while there are fewer than the bound.
      if (--idle_ == 0 && workers_.size() < static_cast<std::size_t>(kMostConnections)) {
        AddWorker();
      }
    }
    ServeOne(next->protocol, next->number, std::move(next->connection));
    ++idle_;
  }
}

void HostSimulator::Serve(const std::atomic<bool>& stop) {
  stop_ = &stop;
  {
    const std::lock_guard<std::mutex> lead(leaderMutex_);
    AddWorker();
  }
  // While every thread serves, nobody waits for connections: this thread keeps the taps'
  // ports in step with their hosts meanwhile (a port must not go on listening for a host
  // that has gone).
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(endedMutex_);
      if (ended_.wait_for(hold, std::chrono::milliseconds(kStopPollMs),
                          [this] { return running_ == 0; })) {
        break;
      }
    }
    const std::unique_lock<std::mutex> lead(leaderMutex_, std::try_to_lock);
    if (lead.owns_lock()) FollowHosts();
  }
  // Every thread has returned (each ends at its close or, seeing `stop`, at its next wait);
  // none starts another once the simulator stops or reaches its limit.
  const std::lock_guard<std::mutex> lead(leaderMutex_);
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  waiting_.clear();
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
  session.Flush();  // every entry is written before the connection counts as served
  ++finished_;
}

}  // namespace zepra::tools::host
