// The host simulator: listeners for the three services and the loop that serves them. A
// service is played by the simulator, replayed from a transcript, or relayed to a real host
// (a tap). Each connection is served on its own thread, at most kMostConnections at once
// (several POS lanes may share a simulator or a tap, and one slow client holds no other
// up); beyond that, connections wait in the listen queue until one ends. A tap's port
// listens only while its real host takes connections (upstream_watch.h says why).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/capture_file.h"
#include "tools/common/tcp.h"
#include "tools/common/transcript.h"
#include "tools/zepra_host/host_options.h"
#include "tools/zepra_host/replay.h"
#include "tools/zepra_host/upstream_watch.h"

namespace zepra::tools::host {

// Connections served at once; more wait to be accepted.
inline constexpr int kMostConnections = 64;

class HostSimulator {
 public:
  // `capture` (not owned, may be null) receives the relayed connections.
  HostSimulator(HostOptions options, Transcript& transcript, CaptureFile* capture = nullptr);

  // Opens the listeners of the ports named in the options, and reads the recording to
  // replay. A tap's port is held at once and listens once its host has answered the tap's
  // first try (taken, or refused, or not within the connection limit). False with `error`
  // set.
  bool Listen(std::string& error);
  // The port in use for a protocol (after Listen), or nullopt when it is not served.
  std::optional<std::uint16_t> PortOf(Protocol protocol) const;
  // "approval=P" lines, one per service.
  std::string PortsText() const;

  // Serves connections until `stop` is set or the connection limit is reached; returns when
  // every relay has ended too.
  void Serve(const std::atomic<bool>& stop);
  // Connections served to their end so far (readable from another thread).
  int served() const { return finished_.load(); }

 private:
  // `number`: the connection's place among those of its protocol (from 1).
  void ServeOne(Protocol protocol, int number, TcpConnection connection);
  // Relays one connection to the real host.
  void Forward(const std::string& name, Protocol protocol, const Upstream& upstream,
               TcpConnection& connection);
  // Each tap's port listens while its host takes connections, and stops while it does not;
  // the connections it accepted on the way (those waiting when a port stops).
  int FollowHosts();
  // The next recorded session of `protocol`, or nullptr when all have been played.
  const RecordedSession* NextRecorded(Protocol protocol);
  // Starts serving a connection just accepted on its own thread.
  void Start(Protocol protocol, int number, TcpConnection connection);
  // Joins the threads of connections that have ended; how many still run.
  std::size_t JoinEnded();

  struct Service {
    Protocol protocol;
    TcpListener listener;
    int connections = 0;
    std::unique_ptr<UpstreamWatch> watch;  // a tap's: whether its host takes connections
  };

  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  HostOptions options_;
  Transcript& transcript_;
  CaptureFile* capture_;
  std::vector<Service> services_;
  std::atomic<int> approvals_{0};  // approval and framed exchanges, for the reply numbers
  std::atomic<int> finished_{0};
  const std::atomic<bool>* stop_ = nullptr;
  std::vector<RecordedSession> recording_;
  std::mutex recordingMutex_;  // guards played_
  std::vector<bool> played_;
  std::vector<Connection> connections_;
};

}  // namespace zepra::tools::host
