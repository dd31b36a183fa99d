// The host simulator: listeners for the three services and the loop that serves them. A
// service is played by the simulator, replayed from a transcript, or relayed to a real host
// (a tap). Connections are served side by side, at most kMostConnections at once (several
// POS lanes may share a simulator or a tap, and one slow client holds no other up); beyond
// that, connections wait in the listen queue until one ends. A tap's port listens only
// while its real host takes connections (upstream_watch.h says why).
//
// The threads that serve take turns to wait for the next connection (leader and
// followers): the one that accepts a connection serves it itself, so no connection waits
// for a thread to be started or woken, and another thread takes over the waiting. Threads
// are added only when none is left waiting, up to the bound, and kept for the next
// connections.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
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
  struct Accepted {
    Protocol protocol;
    int number;  // its place among the connections of its protocol (from 1)
    TcpConnection connection;
  };

  void ServeOne(Protocol protocol, int number, TcpConnection connection);
  // Relays one connection to the real host.
  void Forward(const std::string& name, Protocol protocol, const Upstream& upstream,
               TcpConnection& connection);
  // Each tap's port listens while its host takes connections, and stops while it does not;
  // the connections it accepted on the way (those waiting when a port stops) are queued in
  // waiting_. Called with leaderMutex_ held (or before Serve).
  void FollowHosts();
  // The next recorded session of `protocol`, or nullptr when all have been played.
  const RecordedSession* NextRecorded(Protocol protocol);
  // One thread that serves: it waits its turn, takes the next connection, serves it.
  void Work();
  // The next connection to serve, waited for (with leaderMutex_ held); nullopt when the
  // simulator stops, or the connection limit has been reached.
  std::optional<Accepted> NextConnection();
  // Starts one more serving thread (with leaderMutex_ held, or before any runs).
  void AddWorker();

  struct Service {
    Protocol protocol;
    TcpListener listener;
    int connections = 0;
    std::unique_ptr<UpstreamWatch> watch;  // a tap's: whether its host takes connections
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

  // Held by the one thread that waits for connections; guards services_' listeners and
  // counts, accepted_, waiting_ and workers_.
  std::mutex leaderMutex_;
  int accepted_ = 0;
  std::deque<Accepted> waiting_;  // accepted by FollowHosts, not yet served
  std::vector<std::thread> workers_;
  std::atomic<int> idle_{0};  // serving threads not serving now
  std::mutex endedMutex_;     // guards running_, with ended_
  int running_ = 0;           // serving threads that have not returned
  std::condition_variable ended_;
};

}  // namespace zepra::tools::host
