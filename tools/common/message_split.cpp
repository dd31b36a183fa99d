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

bool StartsTerminalMessage(char byte) { return byte == kStx || byte == kAck || byte == kNak; }

}  // namespace

MessageSplitter::MessageSplitter(StreamProtocol protocol, Direction direction)
    : protocol_(protocol), direction_(direction) {}

SplitMessage MessageSplitter::Complete(std::size_t checkBytes, SplitMessage::Ending ending) {
  SplitMessage message{std::move(pending_), checkBytes, ending};
  pending_.clear();
  if (ending != SplitMessage::Ending::kCut) {
    checkBytesLeft_ = 0;
    afterEtx_ = false;
  }
  return message;
}

std::optional<SplitMessage> MessageSplitter::DroppedCount() {
  if (!dropping_) return std::nullopt;
  SplitMessage count{{}, 0, SplitMessage::Ending::kDropped, dropped_};
  dropping_ = false;
  dropped_ = 0;
  checkBytesLeft_ = 0;
  afterEtx_ = false;
  return count;
}

// The library checks the last two bytes of every reply of three or more that is no NAK,
// and sends every frame with its check: those two bytes are the check.
std::size_t MessageSplitter::FramedCheckBytes() const {
  return pending_.size() > kFrameCheckBytes && pending_[0] != kNak ? kFrameCheckBytes : 0;
}

bool MessageSplitter::Ends(char byte, std::size_t& checkBytes) {
  checkBytes = 0;
  switch (protocol_) {
    case StreamProtocol::kSettlement:
      return false;  // by its count alone
    case StreamProtocol::kApproval:
      return direction_ == Direction::kToLibrary ? EndsApprovalReply(byte) : byte == kEtx;
    case StreamProtocol::kFramed:
      // The byte's own value first, as the library's receive tests it.
      if (direction_ == Direction::kToLibrary && EndsFrameReceive(byte)) {
        checkBytes = FramedCheckBytes();
        return true;
      }
      if (afterEtx_) {
        if (--checkBytesLeft_ > 0) return false;
        checkBytes = kFrameCheckBytes;
        return true;
      }
      if (byte == kEtx) {
        afterEtx_ = true;
        checkBytesLeft_ = kFrameCheckBytes;
      }
      return false;
    case StreamProtocol::kSerial:
      if (afterEtx_) {
        checkBytes = kLrcBytes;
        return true;
      }
      afterEtx_ = byte == kEtx;
      return false;
  }
  return false;
}

std::optional<SplitMessage> MessageSplitter::Take(char byte) {
  if (dropping_) {
    ++dropped_;
    std::size_t unused = 0;
    if (Ends(byte, unused)) return DroppedCount();
    return std::nullopt;
  }
  if (pending_.empty() && IsLoneControl(protocol_, byte)) {
    pending_.push_back(byte);
    return Complete(0, SplitMessage::Ending::kEnd);
  }
  pending_.push_back(byte);
  if (protocol_ == StreamProtocol::kSettlement) {
    if (pending_.size() == kSettlementMessageLength) {
      return Complete(0, SplitMessage::Ending::kEnd);
    }
    return std::nullopt;
  }
  std::size_t checkBytes = 0;
  if (Ends(byte, checkBytes)) return Complete(checkBytes, SplitMessage::Ending::kEnd);
  if (pending_.size() < LongestMessage(protocol_)) return std::nullopt;
  dropping_ = true;  // the end rule goes on, to find where the message ends
  return Complete(0, SplitMessage::Ending::kCut);
}

std::vector<SplitMessage> MessageSplitter::Add(std::string_view bytes) {
  std::vector<SplitMessage> messages;
  for (const char byte : bytes) {
    // A terminal's message whose next byte starts another has no LRC (the library always
    // sends one, whatever its value).
    if (protocol_ == StreamProtocol::kSerial && direction_ == Direction::kToLibrary &&
        afterEtx_ && StartsTerminalMessage(byte)) {
      if (auto message = dropping_ ? DroppedCount()
                                   : std::optional(Complete(0, SplitMessage::Ending::kEnd))) {
        messages.push_back(std::move(*message));
      }
    }
    if (auto message = Take(byte)) messages.push_back(std::move(*message));
  }
  return messages;
}

std::optional<SplitMessage> MessageSplitter::OtherSideSpeaks() {
  // Settlement messages have their length; the host's messages end where the library's
  // receive ends them, which the library's own speaking does not change.
  if (protocol_ == StreamProtocol::kSettlement ||
      (protocol_ != StreamProtocol::kSerial && direction_ == Direction::kToLibrary)) {
    return std::nullopt;
  }
  if (dropping_) return DroppedCount();
  if (pending_.empty()) return std::nullopt;
  // A frame of the library without ETX still ends in its two check bytes.
  const bool framed =
      protocol_ == StreamProtocol::kFramed && !afterEtx_ && pending_.size() > kFrameCheckBytes;
  return Complete(framed ? kFrameCheckBytes : 0, SplitMessage::Ending::kEnd);
}

std::optional<SplitMessage> MessageSplitter::Pause() {
  if (protocol_ != StreamProtocol::kSerial || direction_ != Direction::kToLibrary ||
      !afterEtx_ || dropping_ || pending_.empty()) {
    return std::nullopt;
  }
  return Complete(0, SplitMessage::Ending::kEnd);
}

std::optional<SplitMessage> MessageSplitter::End() {
  if (dropping_) return DroppedCount();
  if (pending_.empty()) return std::nullopt;
  const bool framed = protocol_ == StreamProtocol::kFramed && !afterEtx_ &&
                      direction_ == Direction::kFromLibrary &&
                      pending_.size() > kFrameCheckBytes;
  const bool ended = protocol_ == StreamProtocol::kSerial && afterEtx_;  // only no LRC came
  return Complete(framed ? kFrameCheckBytes : 0,
                  ended ? SplitMessage::Ending::kEnd : SplitMessage::Ending::kUnended);
}

// `report` must hold a callable: calling an empty std::function throws.
RelayLog::RelayLog(StreamProtocol protocol, Report report)
    : fromLibrary_(protocol, Direction::kFromLibrary),
      toLibrary_(protocol, Direction::kToLibrary),
      report_(std::move(report)) {}

void RelayLog::ReportIf(Direction direction, std::optional<SplitMessage> message) {
  if (message) report_(direction, *message);
}

void RelayLog::Relayed(Direction direction, std::string_view bytes) {
  const Direction other =
      direction == Direction::kFromLibrary ? Direction::kToLibrary : Direction::kFromLibrary;
  ReportIf(other, Of(other).OtherSideSpeaks());
  for (const auto& message : Of(direction).Add(bytes)) report_(direction, message);
}

void RelayLog::Pause() {
  ReportIf(Direction::kFromLibrary, fromLibrary_.Pause());
  ReportIf(Direction::kToLibrary, toLibrary_.Pause());
}

void RelayLog::EndOf(Direction direction) { ReportIf(direction, Of(direction).End()); }

void RelayLog::End() {
  ReportIf(Direction::kFromLibrary, fromLibrary_.End());
  ReportIf(Direction::kToLibrary, toLibrary_.End());
}

}  // namespace zepra::tools
