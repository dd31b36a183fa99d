// One connection of the host simulator: reads the library's messages and sends the host's,
// logs both, and plays the delay and drop faults of its behaviour.
#pragma once

#include <optional>
#include <string>

#include "tools/common/bytes.h"
#include "tools/common/tcp.h"
#include "tools/common/transcript.h"
#include "tools/zepra_host/host_behaviour.h"

namespace zepra::tools::host {

// How long the host waits for the library: its longest wait is 30 s, so a library that is
// silent longer has gone.
inline constexpr int kLibraryFirstByteMs = 40000;
// Within a message the bytes come in one send; a gap this long ends an unterminated one.
inline constexpr int kMessageGapMs = 300;

class PeerSession {
 public:
  // `kind`: how card data is found in this connection's messages.
  PeerSession(TcpConnection& connection, Transcript& transcript, std::string name,
              const Behaviour& behaviour, MessageKind kind = MessageKind::kText);

  const Behaviour& behaviour() const { return behaviour_; }
  bool open() const { return connection_.open(); }

  // Sends one host message after the behaviour's delay; in its place closes the connection
  // when it is the message to drop. False when the message did not go out.
  // `checkBytes`: trailing bytes that are a check code (shown apart in the transcript).
  bool Send(const Bytes& message, std::size_t checkBytes = 0);

  // The library's message up to its first ETX (included), or up to a pause; nullopt when the
  // connection closed or nothing came.
  std::optional<Bytes> ReadUntilEtx();
  // The library's frame: up to two bytes after an ETX, or up to a pause.
  std::optional<Bytes> ReadFrame();
  // Exactly `count` bytes, the last `checkBytes` of them a check code.
  std::optional<Bytes> ReadExactly(std::size_t count, std::size_t checkBytes = 0);
  // One byte.
  std::optional<unsigned char> ReadByte();

  // Waits for the library to close the connection, logging anything it still sends.
  void AwaitClose(int timeoutMs = 10000);

  void Note(const std::string& text);
  void Close() { connection_.Close(); }

 private:
  // Reads until `ended` says so or a pause follows data; logs what came.
  template <typename Ended>
  std::optional<Bytes> Read(Ended ended, std::size_t checkBytes = 0);

  TcpConnection& connection_;
  Transcript& transcript_;
  std::string name_;
  Behaviour behaviour_;
  MessageKind kind_;
  int sent_ = 0;
};

}  // namespace zepra::tools::host
