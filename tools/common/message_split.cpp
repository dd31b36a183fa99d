// Message boundaries of the relayed protocols.
#include "tools/common/message_split.h"

#include "tools/common/approval_wire.h"
#include "tools/common/framed_wire.h"
#include "tools/common/settlement_wire.h"
#include "tools/common/terminal_wire.h"

namespace zepra::tools {
namespace {

// Cuts a relayed byte stream into protocol messages and reports them in the order they crossed.
// RelayLog keeps one splitter per direction; bytes arriving one way first flush what the other way
// left pending, then go byte by byte through Take. A message is closed when its protocol's end is
// seen, or by a flush when no end came. Every close goes through Complete, which also resets the
// state for the next message.
bool IsLoneControl(StreamProtocol protocol, char byte) {
  switch (protocol) {
    case StreamProtocol::kApproval:
      return byte == kAck || byte == kEot || byte == kNak;
    case StreamProtocol::kFramed:
      return byte == kEnq || byte == kAck || byte == kNak || byte == kEot;
    case StreamProtocol::kSerial:
      return byte == kAck || byte == kNak;
    case StreamProtocol::kSettlement:
      return false;
  }
  return false;
}

}  // namespace

MessageSplitter::MessageSplitter(StreamProtocol protocol, Direction direction)
    : protocol_(protocol), direction_(direction) {}

SplitMessage MessageSplitter::Complete(std::size_t checkBytes) {
  SplitMessage message{std::move(pending_), checkBytes};
  // A moved-from string has no specified content, so it is emptied explicitly; Take relies on
  // pending_ being empty between messages.
  pending_.clear();
  checkBytesLeft_ = 0;
  afterEtx_ = false;
  return message;
}

std::optional<SplitMessage> MessageSplitter::Take(char byte) {
  // A control byte stands alone only between messages; inside one, the same value is data or part
  // of a check.
  if (pending_.empty() && IsLoneControl(protocol_, byte)) {
    pending_.push_back(byte);
    return Complete(0);
  }
  pending_.push_back(byte);
  switch (protocol_) {
    case StreamProtocol::kSettlement:
      if (pending_.size() == kSettlementMessageLength) return Complete(0);
      break;
    case StreamProtocol::kApproval: {
      const bool ended =
          direction_ == Direction::kToLibrary ? EndsApprovalReply(byte) : byte == kEtx;
      if (ended) return Complete(0);
      break;
    }
    case StreamProtocol::kFramed:
      // Tested before the ETX check below, so the ETX itself is not counted: the next byte takes
      // the count from 2 to 1, the one after it to 0. A check byte that equals ETX does not start
      // the count again.
      if (afterEtx_ && --checkBytesLeft_ == 0) return Complete(kFrameCheckBytes);
      if (!afterEtx_ && byte == kEtx) {
        afterEtx_ = true;
        checkBytesLeft_ = kFrameCheckBytes;
      }
      break;
    case StreamProtocol::kSerial:
      // The byte after ETX closes the message whatever its value, so an LRC equal to ETX is not
      // taken for another ETX.
      if (afterEtx_) return Complete(kLrcBytes);
      afterEtx_ = byte == kEtx;
      break;
  }
  return std::nullopt;
}

std::vector<SplitMessage> MessageSplitter::Add(std::string_view bytes) {
  std::vector<SplitMessage> messages;
  for (const char byte : bytes) {
    // A terminal's message whose next byte starts another has no LRC (the library always
    // sends one, whatever its value).
    if (protocol_ == StreamProtocol::kSerial && direction_ == Direction::kToLibrary &&
        afterEtx_ && (byte == kStx || byte == kAck || byte == kNak)) {
      // Closing first empties pending_, so Take sees an ACK or NAK as a message of its own and an
      // STX as the start of the next.
      messages.push_back(Complete(0));
    }
    if (auto message = Take(byte)) messages.push_back(std::move(*message));
  }
  return messages;
}

std::optional<SplitMessage> MessageSplitter::Flush() {
  if (pending_.empty()) return std::nullopt;
  // A frame of the library without ETX still ends in its two check bytes.
  const bool framed = protocol_ == StreamProtocol::kFramed && !afterEtx_ &&
                      direction_ == Direction::kFromLibrary &&
                      pending_.size() > kFrameCheckBytes;
  // If the ETX came but its check did not arrive in full, the bytes are reported as having no
  // check.
  return Complete(framed ? kFrameCheckBytes : 0);
}

// `report` must hold a callable: calling an empty std::function throws.
RelayLog::RelayLog(StreamProtocol protocol, Report report)
    : fromLibrary_(protocol, Direction::kFromLibrary),
      toLibrary_(protocol, Direction::kToLibrary),
      report_(std::move(report)) {}

void RelayLog::FlushOne(Direction direction) {
  if (auto message = Of(direction).Flush()) report_(direction, *message);
}

void RelayLog::Relayed(Direction direction, std::string_view bytes) {
  // This leaves at most one direction pending after any call, so the fixed order in FlushAll
  // cannot swap messages.
  FlushOne(direction == Direction::kFromLibrary ? Direction::kToLibrary
                                                : Direction::kFromLibrary);
  for (const auto& message : Of(direction).Add(bytes)) report_(direction, message);
}

void RelayLog::FlushAll() {
  FlushOne(Direction::kFromLibrary);
  FlushOne(Direction::kToLibrary);
}

}  // namespace zepra::tools
