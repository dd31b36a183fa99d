// Listening and dispatching connections to the protocol peers.
#include "tools/zepra_host/host_simulator.h"

#include <memory>
#include <thread>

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

HostSimulator::HostSimulator(HostOptions options, Transcript& transcript)
    : options_(std::move(options)), transcript_(transcript) {}

bool HostSimulator::Listen(std::string& error) {
  // A protocol without a port is skipped, so services_ holds just the protocols in use, in this
  // order. Serve and PortsText both work from that order.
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
  if (!options_.replayPath.empty()) {
    auto recording = LoadRecording(options_.replayPath, error);
    if (!recording) return false;
    recording_ = std::move(*recording);
    // One flag per recorded session, at the same index as in recording_.
    played_.assign(recording_.size(), false);
  }
  return true;
}

const RecordedSession* HostSimulator::NextRecorded(Protocol protocol) {
  // Takes the first unplayed session in transcript order. With approval#1, framed#1, approval#2
  // recorded, the second approval connection gets index 2. The pointer stays valid because
  // recording_ is not changed after Listen.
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
  std::string error;
  TcpConnection host = TcpConnection::Connect(upstream.address, upstream.port, error);
  if (!host.open()) {
    // The library is connected already: it sees the connection close, while the host
    // never saw the request.
    transcript_.Note(name, "cannot reach the host: " + error +
                               "; the library's connection is closed, nothing was relayed");
    connection.Close();
    return;
  }
  const StreamProtocol stream = StreamOf(protocol);
  const MessageKind kind = MessageKindOf(stream);
  RelayReport report;
  // The callbacks hold name and kind by reference, so they may be used only while this call is
  // running.
  report.message = [&](Direction direction, const SplitMessage& message) {
    transcript_.Message(name, DirectionText(direction), message.bytes, message.checkBytes,
                        kind);
  };
  report.note = [&](const std::string& text) { transcript_.Note(name, text); };
  RelayConnection(connection, host, stream, report, stop_);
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
  // Set before any relay thread starts, since Forward hands this pointer to the relay as its own
  // stop signal.
  stop_ = &stop;
  // Position i here matches services_[i], which is how a ready index is turned back into a
  // service. The pointers hold as long as services_ is not resized during the loop.
  std::vector<const TcpListener*> listeners;
  for (const auto& service : services_) listeners.push_back(&service.listener);
  struct Relay {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Relay> relays;
  while (!stop.load()) {
    // Relays that have ended are joined as the tap goes on, so a long run keeps none.
    for (auto relay = relays.begin(); relay != relays.end();) {
      // Joining only threads that have raised their flag keeps the accept loop from blocking on a
      // relay still at work.
      if (!relay->done->load()) {
        ++relay;
        continue;
      }
      relay->thread.join();
      relay = relays.erase(relay);
    }
    // Counts connections that have finished, not those accepted. A limit of 0 turns the test off.
    if (options_.connectionLimit > 0 && finished_.load() >= options_.connectionLimit) break;
    const int ready = WaitForListeners(listeners, kStopPollMs);
    // No listener is ready: go round again, so that the stop flag and the limit are tested even
    // when nobody connects.
    if (ready < 0) continue;
    Service& service = services_[static_cast<std::size_t>(ready)];
    TcpConnection connection = service.listener.Accept();
    if (!connection.open()) continue;
    // Numbered only once the accept has succeeded, so a failed accept leaves no gap in the names.
    const int number = ++service.connections;
    // A tap relays each connection on its own thread: several POS lanes may share it, and
    // the real host answers them side by side. The simulator plays one at a time.
    if (options_.forwards.count(service.protocol) != 0) {
      auto done = std::make_shared<std::atomic<bool>>(false);
      // Protocol, number and flag are copied and the connection is moved in, because the loop goes
      // on to its next turn while the thread runs. The flag is raised last, after ServeOne has
      // counted the connection.
      std::thread thread([this, protocol = service.protocol, number, done,
                          relayed = std::move(connection)]() mutable {
        ServeOne(protocol, number, std::move(relayed));
        done->store(true);
      });
      relays.push_back({std::move(thread), done});
    } else {
      // Runs on the loop's thread, so approvals_ and played_ are touched by one thread only and
      // need no lock.
      ServeOne(service.protocol, number, std::move(connection));
    }
  }
  for (auto& relay : relays) relay.thread.join();  // each ends at its close or at `stop`
}

void HostSimulator::ServeOne(Protocol protocol, int number, TcpConnection connection) {
  const std::string name = std::string(ProtocolName(protocol)) + "#" + std::to_string(number);
  // A relay takes precedence over a replay, and a replay over the live peers.
  const auto forward = options_.forwards.find(protocol);
  if (forward != options_.forwards.end()) {
    Forward(name, protocol, forward->second, connection);
    transcript_.Note(name, "connection ended");
    ++finished_;
    return;
  }
  const MessageKind kind = MessageKindOf(StreamOf(protocol));
  PeerSession session(connection, transcript_, name, BehaviourFor(options_, protocol, number),
                      kind);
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
        // Approval and framed connections draw on one counter: an approval, a framed and another
        // approval connection get 1, 2 and 3.
        ServeApproval(session, ++approvals_);
        break;
      case Protocol::kFramed:
        ServeFramed(session, ++approvals_);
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
