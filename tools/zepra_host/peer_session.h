// One connection of the host simulator: reads the library's messages and sends the host's,
// logs both, and plays the delay and drop faults of its behaviour.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/bytes.h"
#include "tools/common/tcp.h"
#include "tools/common/transcript.h"
#include "tools/zepra_host/host_behaviour.h"

namespace zepra::tools::host {

// How long the host waits for the library: its longest wait is 30 s, so a library that is
// silent longer has gone.
inline constexpr int kLibraryFirstByteMs = 40000;
// A message of the library, once begun, is whole within this (the library sends each in one
// go; a peer that trickles it gets this long, and no longer).
inline constexpr int kWholeMessageMs = 30000;
// An approval request carries no end of its own: one that has no ETX is whole once the
// library has sent nothing more for this long (a request with an ETX waits for it).
inline constexpr int kRequestQuietMs = 1000;
// The longest message the host takes, as the library takes the host's: 1025 bytes. One
// that has no end within them is refused: the connection is closed.
inline constexpr std::size_t kLongestLibraryMessage = 1025;

class PeerSession {
 public:
  // `kind`: how card data is found in this connection's messages. Every wait of the session
  // ends early once `stop` is set (when given).
  PeerSession(TcpConnection& connection, Transcript& transcript, std::string name,
              const Behaviour& behaviour, MessageKind kind = MessageKind::kText,
              const std::atomic<bool>* stop = nullptr);
  ~PeerSession();
  PeerSession(const PeerSession&) = delete;
  PeerSession& operator=(const PeerSession&) = delete;

  const Behaviour& behaviour() const { return behaviour_; }
  bool open() const { return connection_.open(); }

  // Sends one host message after the behaviour's delay; in its place closes the connection
  // when it is the message to drop. False when the message did not go out.
  // `checkBytes`: trailing bytes that are a check code (shown apart in the transcript).
  bool Send(const Bytes& message, std::size_t checkBytes = 0);

  // The library's whole messages: nullopt when the connection closed, nothing came, or the
  // message had no end within its time or its 1025 bytes (the connection is closed then,
  // and what came is logged as one message).
  // The approval request: up to its first ETX (included), or, without one, up to
  // kRequestQuietMs of silence.
  std::optional<Bytes> ReadRequest();
  // The library's frame: up to two bytes after an ETX, or, without one, up to the two
  // bytes that are the check of what precedes them.
  std::optional<Bytes> ReadFrame();
  // Exactly `count` bytes, the last `checkBytes` of them a check code.
  std::optional<Bytes> ReadExactly(std::size_t count, std::size_t checkBytes = 0);
  // One byte.
  std::optional<unsigned char> ReadByte();

  // Waits for the library to close the connection, logging anything it still sends.
  void AwaitClose(int timeoutMs = 10000);

  // A line of commentary. The session's entries are written together, in their order,
  // when it next has to wait for the library (or by Flush).
  void Note(const std::string& text);
  // Writes the entries logged so far.
  void Flush();
  void Close();

 private:
  // Reads until `ended` says so (or `quietEndMs` of silence, when not 0); logs what came.
  template <typename Ended>
  std::optional<Bytes> Read(Ended ended, std::size_t checkBytes = 0, int quietEndMs = 0);
  // A message that did not come whole: what came logged, `why` noted, the connection closed.
  std::nullopt_t Unfinished(const Bytes& message, std::size_t checkBytes,
                            const std::string& why);

  // Logs the library's last message, when it is not logged yet.
  void LogReceived();
  // Logs one message (after the library's last, when that is not logged yet).
  void LogMessage(std::string_view direction, const Bytes& message, std::size_t checkBytes);
  void Log(const std::string& entry);

  bool Stopping() const { return stop_ != nullptr && stop_->load(); }
  // Waits up to `milliseconds` (in slices, watching `stop`); false when stopped.
  bool Pause(int milliseconds) const;

  TcpConnection& connection_;
  Transcript& transcript_;
  std::string name_;
  Behaviour behaviour_;
  MessageKind kind_;
  const std::atomic<bool>* stop_;
  int sent_ = 0;
  Bytes unread_;  // received behind the last message's end: the start of the next
  std::optional<Bytes> received_;  // the library's last message, while it is not logged
  std::size_t receivedCheckBytes_ = 0;
  std::string unwritten_;  // entries logged and not yet written
  unsigned long unwrittenEntries_ = 0;
};

}  // namespace zepra::tools::host
