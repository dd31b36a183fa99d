// The host simulator: listeners for the three services and the loop that serves them. A
// service is played by the simulator or replayed from a transcript, one connection at a
// time (the library runs one host exchange at a time), or relayed to a real host (a tap),
// each connection on its own thread (several POS lanes may share a tap).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/tcp.h"
#include "tools/common/transcript.h"
#include "tools/zepra_host/host_options.h"
#include "tools/zepra_host/replay.h"

namespace zepra::tools::host {

class HostSimulator {
 public:
  HostSimulator(HostOptions options, Transcript& transcript);

  // Opens the listeners of the ports named in the options, and reads the recording to
  // replay. False with `error` set.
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
  // The next recorded session of `protocol`, or nullptr when all have been played.
  const RecordedSession* NextRecorded(Protocol protocol);

  struct Service {
    Protocol protocol;
    TcpListener listener;
    int connections = 0;
  };

  HostOptions options_;
  Transcript& transcript_;
  std::vector<Service> services_;
  int approvals_ = 0;
  std::atomic<int> finished_{0};
  const std::atomic<bool>* stop_ = nullptr;
  std::vector<RecordedSession> recording_;
  std::vector<bool> played_;
};

}  // namespace zepra::tools::host
