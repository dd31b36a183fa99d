// HostExchange: connection, sends, waits and the receives into ReceiveBuffer.
#include "hostlink/host_exchange.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "trace/library_trace.h"
#include "wire/control_bytes.h"

namespace zepra::hostlink {

platform::Mutex HostExchangeMutex;
platform::SocketHandle HostSession = platform::kNoSocket;
std::array<unsigned char, kReceiveBufferSize> ReceiveBuffer{};
std::int32_t ReceiveLength = 0;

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

// Of `peeked` bytes queued behind the `count` taken, how many belong to the message: up to
// and including its end byte (or the dropped byte), else all of them.
int BytesOfMessage(ReceiveMode mode, std::span<const unsigned char> area, int count,
                   int peeked) {
  for (int taken = count + 1; taken <= count + peeked; ++taken) {
    if (Complete(mode, area.first(static_cast<std::size_t>(taken)))) return taken - count;
  }
  return peeked;
}

}  // namespace

bool HostExchange::IsClosed() const { return socket_ == platform::kNoSocket; }

void HostExchange::CloseSocket() {
  if (IsClosed()) return;
  if (sentAnything_ && !completed_) {
    trace::Note("connection reset: what the host has not yet received is dropped");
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

// Waits for more of the message within what is left of its deadline.
bool HostExchange::ReadableInTime() {
  const std::uint64_t now = link_.clock.NowMs();
  if (now >= messageDeadlineMs_) return false;
  const std::uint64_t left = messageDeadlineMs_ - now;
  const auto leftMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, UINT32_MAX));
  return link_.sockets.WaitReadableMs(socket_, leftMs) > 0;
}

// A receive that ends without its message: the socket closed, what had come traced.
bool HostExchange::ReceiveFailed(std::span<const unsigned char> taken, const char* why) {
  trace::HostReceiveFailed(taken.data(), taken.size(), TraceMasking(carries_), why);
  CloseSocket();
  return false;
}

// One read of the message's next bytes, to area + count: a block's by the count it still
// lacks; a reply's or a frame's by a look at what is queued and then exactly the bytes that
// belong to it, so that whatever follows its end stays queued for the next receive. The
// number taken, 0 when the peer has closed the connection, -1 on error.
int HostExchange::ReadMore(ReceiveMode mode, std::span<unsigned char> area, int count) {
  unsigned char* const next = area.data() + count;
  if (mode == ReceiveMode::kBlock)
    return link_.sockets.Receive(socket_, next, kBlockSize - count);
  const int peeked = link_.sockets.Peek(socket_, next, kReadAreaSize - count);
  if (peeked <= 0) return peeked;
  return link_.sockets.Receive(socket_, next, BytesOfMessage(mode, area, count, peeked));
}

// Takes a message in, a few reads for all of it. A read that was interrupted or would
// block is tried again after a pause; every wait after the first counts against the
// message's deadline.
bool HostExchange::Receive(ReceiveMode mode) {
  if (IsClosed()) return false;
  std::array<unsigned char, kReadAreaSize> area{};
  int count = 0;
  auto taken = [&] {
    return std::span<const unsigned char>(area).first(static_cast<std::size_t>(count));
  };
  bool readable = true;  // the WaitForHost before the receive has seen the first bytes
  while (!Complete(mode, taken())) {
    if (!readable && !ReadableInTime()) {
      return ReceiveFailed(taken(), "the message's time limit has passed");
    }
    readable = false;
    const int received = ReadMore(mode, area, count);
    if (received > 0) {
      count += received;
      continue;
    }
    if (received == 0) return ReceiveFailed(taken(), "connection closed");
    const platform::ErrorCode code = link_.sockets.LastError();
    if (code != platform::kWsaInterrupted && code != platform::kWsaWouldBlock) {
      return ReceiveFailed(taken(), "read failed");
    }
    link_.clock.Sleep(kRetryPauseMs);
  }
  // A full message's dropped byte is not part of it.
  const int length = std::min(count, kReceiveBufferSize);
  ReceiveBuffer.fill(0);
  ReceiveLength = length;
  std::memcpy(ReceiveBuffer.data(), area.data(), static_cast<std::size_t>(length));
  const std::span<const unsigned char> message = Message();
  trace::HostMessage(trace::Direction::kReceived, message.data(), message.size(),
                     TraceMasking(carries_), TraceCheck(carries_, message));
  return true;
}

bool HostExchange::StartSocketLibrary() {
  HostSession = platform::kNoSocket;
  libraryStarted_ = link_.sockets.StartLibrary();
  return libraryStarted_;
}

bool HostExchange::OpenHostSession(const char* hostAddress, int hostPort) {
  socket_ = link_.sockets.OpenStream();
  HostSession = socket_;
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
  return link_.sockets.WaitReadable(socket_, seconds) > 0;
}

bool HostExchange::ReceiveReply() { return Receive(ReceiveMode::kReply); }

bool HostExchange::ReceiveFrame() { return Receive(ReceiveMode::kFrame); }

bool HostExchange::ReceiveBlock() { return Receive(ReceiveMode::kBlock); }

std::span<const unsigned char> HostExchange::Message() {
  return std::span<const unsigned char>(ReceiveBuffer)
      .first(static_cast<std::size_t>(ReceiveLength));
}

void HostExchange::EndHostSession() {
  if (!libraryStarted_) return;
  libraryStarted_ = false;
  CloseSocket();
  HostSession = platform::kNoSocket;
  link_.sockets.StopLibrary();
}

}  // namespace zepra::hostlink
