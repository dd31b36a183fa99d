// Splitting the bytes that a tap relays into the messages of its protocol, for the
// transcript: the relay forwards every byte at once, the log shows whole messages.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/common/bytes.h"

namespace zepra::tools {

enum class StreamProtocol { kApproval, kFramed, kSettlement, kSerial };

// The two directions of a relay: from the library (the POS) to its peer, and back.
enum class Direction { kFromLibrary, kToLibrary };

// How a transcript names a direction (and a replay reads it back).
constexpr std::string_view DirectionText(Direction direction) {
  return direction == Direction::kFromLibrary ? "library -> host" : "host -> library";
}

struct SplitMessage {
  Bytes bytes;
  std::size_t checkBytes = 0;  // trailing bytes that are a check code
};

// One direction's bytes into messages:
// - approval: the host's reply ends at its first ETX, EOT, CR or LF, as the library reads
//   it; the library's request at an ETX; a lone ACK, EOT or NAK is a message;
// - framed: a frame ends two bytes (its check) after its ETX; a lone ENQ, ACK, NAK or EOT
//   is a message;
// - settlement: every 1024 bytes;
// - serial: a message ends one byte (its LRC) after its ETX; from the terminal, unless the
//   next byte starts a message (STX, ACK, NAK); a lone ACK or NAK is a message.
// What does not end so is flushed by the caller: after a pause, when the other side
// speaks, at the end.
class MessageSplitter {
 public:
  MessageSplitter(StreamProtocol protocol, Direction direction);

  // Takes bytes as they came; returns the messages they complete.
  std::vector<SplitMessage> Add(std::string_view bytes);
  // The pending bytes as one message, or nullopt when none are pending.
  std::optional<SplitMessage> Flush();
  bool pending() const { return !pending_.empty(); }

 private:
  std::optional<SplitMessage> Take(char byte);
  SplitMessage Complete(std::size_t checkBytes);

  StreamProtocol protocol_;
  Direction direction_;
  Bytes pending_;
  std::size_t checkBytesLeft_ = 0;  // check bytes still to come after an ETX
  bool afterEtx_ = false;
};

// The logging half of a relay: splits both directions and reports each message once, in
// the order they crossed (a direction's pending bytes are reported when the other speaks).
class RelayLog {
 public:
  using Report = std::function<void(Direction, const SplitMessage&)>;
  RelayLog(StreamProtocol protocol, Report report);

  void Relayed(Direction direction, std::string_view bytes);
  // A pause or the end: reports what is pending in both directions.
  void FlushAll();
  bool pending() const { return fromLibrary_.pending() || toLibrary_.pending(); }

 private:
  MessageSplitter& Of(Direction direction) {
    return direction == Direction::kFromLibrary ? fromLibrary_ : toLibrary_;
  }
  void FlushOne(Direction direction);

  MessageSplitter fromLibrary_;
  MessageSplitter toLibrary_;
  Report report_;
};

}  // namespace zepra::tools
