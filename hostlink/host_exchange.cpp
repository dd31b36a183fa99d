// HostExchange: connection, sends, waits and the receives into the link's receive buffer.
#include "hostlink/host_exchange.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "trace/library_trace.h"
#include "wire/control_bytes.h"

namespace zepra::hostlink {

namespace {

// The pause after a read that was interrupted or would block.
constexpr std::uint32_t kRetryPauseMs = 500;
// The deadline that a new session starts with, for the waits inside a message that no
// WaitForHost began. Such a receive's first read still blocks: every exchange waits first.
constexpr int kLongestWaitSeconds = 30;
// The message area of a variable-length receive: 1025 bytes and the one byte that is taken
// and dropped after 1025 bytes without an end.
constexpr int kReadAreaSize = kReceiveBufferSize + 1;

trace::Masking TraceMasking(SessionMessages carries) {
  return carries == SessionMessages::kSettlement ? trace::Masking::kSettlement
                                                 : trace::Masking::kFreeText;
}

// The framed exchange checks the last two bytes of every reply of three or more that is no
// NAK, and sends every frame with its check.
trace::CheckCode TraceCheck(SessionMessages carries, std::span<const unsigned char> message) {
  return carries == SessionMessages::kFrames && message.size() >= 3 && message[0] != wire::kNak
             ? trace::CheckCode::kCrc16
             : trace::CheckCode::kNone;
}

bool IsReplyEnd(unsigned char byte) {
  return byte == wire::kEtx || byte == wire::kEot || byte == wire::kLf || byte == wire::kCr;
}

bool IsFrameEnd(unsigned char byte) {
  return byte == wire::kEot || byte == wire::kEnq || byte == wire::kAck || byte == wire::kLf ||
         byte == wire::kNak;
}

// Whether the message taken so far ends with its last byte, by the mode's end rule.
bool MessageEnds(ReceiveMode mode, std::span<const unsigned char> message) {
  const unsigned char last = message.back();
  switch (mode) {
    case ReceiveMode::kReply:
      return IsReplyEnd(last);
    case ReceiveMode::kFrame:
      // The byte's own value first: a check byte after ETX may end the frame early.
      return IsFrameEnd(last) ||
             (message.size() >= 3 && message[message.size() - 3] == wire::kEtx);
    case ReceiveMode::kBlock:
      return message.size() == kBlockSize;
  }
  return true;
}

// Whether the bytes taken so far complete the message. A variable-length message that has
// reached 1025 bytes without an end is complete once one more byte is taken.
bool Complete(ReceiveMode mode, std::span<const unsigned char> taken) {
  if (taken.empty()) return false;
  if (mode != ReceiveMode::kBlock && taken.size() == kReadAreaSize) return true;
  return MessageEnds(mode, taken);
}

// Of the bytes taken, how many make the next message: up to and including its end byte (or
// the dropped byte); 0 while it is not whole yet.
std::size_t MessageSize(ReceiveMode mode, std::span<const unsigned char> taken) {
  const std::size_t most = std::min<std::size_t>(taken.size(), kReadAreaSize);
  for (std::size_t size = 1; size <= most; ++size) {
    if (Complete(mode, taken.first(size))) return size;
  }
  return 0;
}

// "nothing from the host within 15 s", for the trace.
void NoteNothingWithin(int seconds) {
  char text[48] = "nothing from the host within ";
  const std::size_t start = std::strlen(text);
  char* const end = std::to_chars(text + start, text + sizeof text - 2, seconds).ptr;
  std::memcpy(end, " s", 2);
  trace::Note(std::string_view(text, static_cast<std::size_t>(end + 2 - text)));
}

}  // namespace

bool HostExchange::IsClosed() const { return socket_ == platform::kNoSocket; }

void HostExchange::CloseSocket() {
  if (IsClosed()) return;
  const bool givenUp = sentAnything_ && !completed_;
  if (givenUp) trace::Note("connection reset: what the host has not yet received is dropped");
  if (givenUp || !Held().empty()) {
    // Should the setting fail, the close is a normal one: nothing else is left to do.
    static_cast<void>(link_.sockets.SetLinger(socket_, true, 0));
  }
  link_.sockets.Close(socket_);
  socket_ = platform::kNoSocket;
}

void HostExchange::StartDeadline(int seconds) {
  const auto limitMs = static_cast<std::uint64_t>(seconds > 0 ? seconds : 0) * 1000;
  messageDeadlineMs_ = link_.clock.NowMs() + limitMs;
}

std::uint32_t HostExchange::TimeLeftMs() const {
  const std::uint64_t now = link_.clock.NowMs();
  if (now >= messageDeadlineMs_) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(messageDeadlineMs_ - now, UINT32_MAX));
}

std::span<const unsigned char> HostExchange::Held() const {
  return std::span<const unsigned char>(taken_).subspan(takenBegin_, takenEnd_ - takenBegin_);
}

// Sets the socket's receive limit unless it is so already. False when the system refused
// it: the receive then waits with a select first.
bool HostExchange::LimitReceivesTo(std::uint32_t milliseconds) {
  if (milliseconds == receiveLimitMs_) return true;
  const bool set = link_.sockets.SetReceiveLimit(socket_, milliseconds);
  receiveLimitMs_ = set ? milliseconds : 0;
  return set;
}

// One receive of whatever is queued, behind the bytes held, waiting at most `limitMs` (1 or
// more) for the first of them. A read that was interrupted or would block is tried again
// after a pause, for what is left of the message's deadline.
HostExchange::Taken HostExchange::TakeQueued(std::uint32_t limitMs) {
  for (;;) {
    if (!LimitReceivesTo(limitMs)) {
      const int ready = link_.sockets.WaitReadableMs(socket_, limitMs);
      if (ready == 0) return Taken::kTimedOut;
      if (ready < 0) return Taken::kWaitFailed;
    }
    if (takenBegin_ > 0) {  // the held bytes to the front, for the most room behind them
      const std::span<const unsigned char> held = Held();
      std::memmove(taken_.data(), held.data(), held.size());
      takenEnd_ = held.size();
      takenBegin_ = 0;
    }
    const int received = link_.sockets.Receive(socket_, taken_.data() + takenEnd_,
                                               static_cast<int>(taken_.size() - takenEnd_));
    if (received > 0) {
      takenEnd_ += static_cast<std::size_t>(received);
      return Taken::kBytes;
    }
    if (received == 0) return Taken::kClosed;
    const platform::ErrorCode code = link_.sockets.LastError();
    if (code == platform::kWsaTimedOut) return Taken::kTimedOut;
    if (code != platform::kWsaInterrupted && code != platform::kWsaWouldBlock) {
      return Taken::kFailed;
    }
    link_.clock.Sleep(kRetryPauseMs);
    limitMs = TimeLeftMs();
    if (limitMs == 0) return Taken::kTimedOut;
  }
}

// A receive that ends without its message: the socket closed, what had come traced. The
// bytes held were all of that message, so none is left unread.
bool HostExchange::ReceiveFailed(const char* why) {
  trace::HostReceiveFailed(Held().data(), Held().size(), TraceMasking(carries_), why);
  takenBegin_ = takenEnd_ = 0;
  heldEnd_ = nullptr;
  CloseSocket();
  return false;
}

// The next `size` bytes held are a message: published (without the dropped byte of a full
// one) and no longer held.
void HostExchange::Publish(std::size_t size) {
  const std::size_t length = std::min<std::size_t>(size, kReceiveBufferSize);
  HostState& state = link_.state;
  state.receiveBuffer.fill(0);
  state.receiveLength = static_cast<std::int32_t>(length);
  std::memcpy(state.receiveBuffer.data(), Held().data(), length);
  takenBegin_ += size;
  if (takenBegin_ == takenEnd_) takenBegin_ = takenEnd_ = 0;
  const std::span<const unsigned char> message = Message();
  trace::HostMessage(trace::Direction::kReceived, message.data(), message.size(),
                     TraceMasking(carries_), TraceCheck(carries_, message));
}

// Takes a message in from the bytes held and as many receives as it needs; every receive
// counts against the message's deadline.
bool HostExchange::Receive(ReceiveMode mode) {
  if (IsClosed()) return false;
  for (;;) {
    if (const std::size_t size = MessageSize(mode, Held()); size > 0) {
      Publish(size);
      return true;
    }
    if (heldEnd_ != nullptr) return ReceiveFailed(heldEnd_);
    const std::uint32_t leftMs = TimeLeftMs();
    switch (leftMs == 0 ? Taken::kTimedOut : TakeQueued(leftMs)) {
      case Taken::kBytes:
        break;
      case Taken::kClosed:
        return ReceiveFailed("connection closed");
      case Taken::kFailed:
        return ReceiveFailed("read failed");
      case Taken::kTimedOut:
      case Taken::kWaitFailed:
        return ReceiveFailed("the message's time limit has passed");
    }
  }
}

bool HostExchange::StartSocketLibrary() {
  link_.state.session = platform::kNoSocket;
  libraryStarted_ = link_.sockets.StartLibrary();
  return libraryStarted_;
}

bool HostExchange::OpenHostSession(const char* hostAddress, int hostPort) {
  socket_ = link_.sockets.OpenStream();
  link_.state.session = socket_;
  if (socket_ == platform::kNoSocket) return false;
  StartDeadline(kLongestWaitSeconds);
  const std::uint32_t address = link_.sockets.ParseIpv4(hostAddress);
  const auto port = static_cast<std::uint16_t>(hostPort & 0xFFFF);
  if (link_.sockets.Connect(socket_, address, port) ||
      link_.sockets.Connect(socket_, address, port)) {
    return true;
  }
  CloseSocket();
  return false;
}

bool HostExchange::SendText(const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  return SendBlock({reinterpret_cast<const unsigned char*>(text), length});
}

bool HostExchange::SendBlock(std::span<const unsigned char> bytes) {
  if (IsClosed()) {
    trace::Note("not sent: the connection is closed");
    return false;
  }
  const auto count = static_cast<int>(bytes.size());
  if (!bytes.empty()) {
    trace::HostMessage(trace::Direction::kSent, bytes.data(), bytes.size(),
                       TraceMasking(carries_), TraceCheck(carries_, bytes));
  }
  if (bytes.empty()) {
    CloseSocket();
    return false;
  }
  sentAnything_ = true;
  if (link_.sockets.Send(socket_, bytes.data(), count) != count) {
    CloseSocket();
    return false;
  }
  return true;
}

bool HostExchange::WaitForHost(int seconds) {
  StartDeadline(seconds);
  if (IsClosed()) {
    trace::Note("no wait for the host: the connection is closed");
    return false;
  }
  if (!Held().empty()) return true;  // what the system's queue would have held: ready at once
  // A receive limit of 0 would be none at all: a wait of no time waits 1 ms.
  const auto limitMs =
      std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(seconds, 0)) * 1000, 1);
  switch (TakeQueued(limitMs)) {
    case Taken::kBytes:
      return true;
    case Taken::kClosed:
      heldEnd_ = "connection closed";
      return true;
    case Taken::kFailed:
      heldEnd_ = "read failed";
      return true;
    case Taken::kTimedOut:
      NoteNothingWithin(seconds);
      return false;
    case Taken::kWaitFailed:
      return false;
  }
  return false;
}

bool HostExchange::ReceiveReply() { return Receive(ReceiveMode::kReply); }

bool HostExchange::ReceiveFrame() { return Receive(ReceiveMode::kFrame); }

bool HostExchange::ReceiveBlock() { return Receive(ReceiveMode::kBlock); }

void HostExchange::EndHostSession() {
  if (!libraryStarted_) return;
  libraryStarted_ = false;
  CloseSocket();
  link_.state.session = platform::kNoSocket;
  link_.sockets.StopLibrary();
}

}  // namespace zepra::hostlink
