// A host simulator running on a thread of the test, on 127.0.0.1 with ports the system
// picks, its transcript kept in a temporary file.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tools/common/tcp.h"
#include "tools/common/transcript.h"
#include "tools/zepra_host/host_simulator.h"

namespace zepra::tools::testing {

class RunningHost {
 public:
  // Serves every protocol whose port is set in `options` (the ports are replaced by 0).
  explicit RunningHost(host::HostOptions options);
  ~RunningHost();
  RunningHost(const RunningHost&) = delete;
  RunningHost& operator=(const RunningHost&) = delete;

  int port(host::Protocol protocol) const;
  // Waits (at most 10 s) until `count` connections have been served to their end.
  bool WaitForConnections(int count) const;
  // The transcript so far, and its file.
  std::string TranscriptText() const;
  const std::string& transcriptPath() const { return path_; }

 private:
  std::string path_;  // read on its own stream, never through the writer's
  std::FILE* file_;
  Transcript transcript_;
  std::unique_ptr<host::HostSimulator> simulator_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Options that serve all three protocols.
host::HostOptions AllProtocols();

// The options of a simulator that a tap will stand in front of: the tap's try of its host
// at its start is the simulator's first connection of each protocol, so the scenario's
// sections for the n-th connection are moved to the (n+1)-th.
host::HostOptions BehindATap(host::HostOptions options);

// The host's end of the first connection a tap relays: the tap's try at its start (a
// connection that ends without a byte) is accepted and let go first.
TcpConnection AcceptPastTheTapsTry(TcpListener& listener, int timeoutMs = 5000);

// A fresh empty folder under the system's temporary folder.
std::string MakeTemporaryFolder();

// A new transcript file in a fresh folder, opened for appending (every write lands at its
// end whatever a reader does); `path` receives its name.
std::FILE* OpenTranscriptFile(std::string& path);

// The whole content of a file ("" when missing).
std::string ReadFile(const std::string& path);

// Whether `part` occurs in `text`.
bool Contains(const std::string& text, const std::string& part);

// A settlement file of `count` lines, "LINE<i>" padded to 150 bytes and CR LF each.
std::string SettlementFile(int count);

// Exactly `count` bytes from `connection` within `timeoutMs` in all; nullopt when it closed
// or the time ran out first.
std::optional<Bytes> ReceiveExactly(TcpConnection& connection, std::size_t count,
                                    int timeoutMs = 5000);

}  // namespace zepra::tools::testing
