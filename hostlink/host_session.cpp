// The host socket session: connection, sends, waits and the receives into ReceiveBuffer.
#include "hostlink/host_session.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "trace/library_trace.h"

namespace zepra::hostlink {

platform::Mutex HostExchangeMutex;
platform::SocketHandle HostSession = platform::kNoSocket;
std::array<unsigned char, kReceiveBufferSize> ReceiveBuffer{};
std::int32_t ReceiveLength = 0;
SessionMessages SessionCarries = SessionMessages::kText;

namespace {

// The pause after a read that was interrupted or would block.
constexpr std::uint32_t kRetryPauseMs = 500;
// Bounds a receive that no WaitForHost began.
constexpr int kLongestWaitSeconds = 30;
// The message area of a variable-length receive: 1025 bytes and the one byte that is taken
// and dropped after 1025 bytes without an end.
constexpr int kReadAreaSize = kReceiveBufferSize + 1;

// Whether the socket in HostSession has been closed. A closed socket is never used again:
// its number may already belong to a new socket or file of the process.
bool sessionClosed = true;
// When the message that the last WaitForHost began must be in, on the NowMs clock: its
// time limit bounds the whole message, however the host trickles it.
std::uint64_t messageDeadlineMs = 0;

enum class ReceiveMode { kReply, kFrame, kBlock };

bool IsClosed(platform::SocketHandle socket) {
  return socket == platform::kNoSocket || (socket == HostSession && sessionClosed);
}

void CloseSocket(platform::SocketHandle socket) {
  if (IsClosed(socket)) return;
  platform::Sockets().Close(socket);
  if (socket == HostSession) sessionClosed = true;
}

void StartDeadline(int seconds) {
  const auto limitMs = static_cast<std::uint64_t>(seconds > 0 ? seconds : 0) * 1000;
  messageDeadlineMs = platform::System().NowMs() + limitMs;
}

// Waits for more of the message within what is left of its deadline.
bool ReadableInTime(platform::SocketHandle socket) {
  const std::uint64_t now = platform::System().NowMs();
  if (now >= messageDeadlineMs) return false;
  const std::uint64_t left = messageDeadlineMs - now;
  const auto leftMs = static_cast<std::uint32_t>(left < UINT32_MAX ? left : UINT32_MAX);
  return platform::Sockets().WaitReadableMs(socket, leftMs) > 0;
}

trace::Masking TraceMasking() {
  return SessionCarries == SessionMessages::kSettlement ? trace::Masking::kSettlement
                                                        : trace::Masking::kFreeText;
}

// A receive that ends without its message: the socket closed, what had come traced.
int ReceiveFailed(platform::SocketHandle socket, const unsigned char* area, int count,
                  std::string_view why) {
  trace::HostReceiveFailed(area, static_cast<std::size_t>(count), TraceMasking(), why);
  CloseSocket(socket);
  return 0;
}

// Whether the message of `count` bytes ends with its last byte, by the mode's end rule.
bool MessageEnds(ReceiveMode mode, const unsigned char* message, int count) {
  const unsigned char last = message[count - 1];
  switch (mode) {
    case ReceiveMode::kReply:
      return last == kEtx || last == kEot || last == kLf || last == kCr;
    case ReceiveMode::kFrame:
      // The byte's own value first: a check byte after ETX may end the frame early.
      if (last == kEot || last == kEnq || last == kAck || last == kLf || last == kNak) {
        return true;
      }
      return count >= 3 && message[count - 3] == kEtx;
    case ReceiveMode::kBlock:
      return count == kBlockSize;
  }
  return true;
}

// Whether the `count` bytes taken so far complete the message. A variable-length message
// that has reached 1025 bytes without an end is complete once one more byte is taken.
bool Complete(ReceiveMode mode, const unsigned char* area, int count) {
  if (count == 0) return false;
  if (mode != ReceiveMode::kBlock && count == kReadAreaSize) return true;
  return MessageEnds(mode, area, count);
}

// Of `peeked` bytes queued behind the `count` taken, how many belong to the message: up to
// and including its end byte (or the dropped byte), else all of them.
int BytesOfMessage(ReceiveMode mode, const unsigned char* area, int count, int peeked) {
  for (int taken = count + 1; taken <= count + peeked; ++taken) {
    if (Complete(mode, area, taken)) return taken - count;
  }
  return peeked;
}

// One read of the message's next bytes, to area + count: a block's by the count it still
// lacks; a reply's or a frame's by a look at what is queued and then exactly the bytes that
// belong to it, so that whatever follows its end stays queued for the next receive. The
// number taken, 0 when the peer has closed the connection, -1 on error.
int ReadMore(platform::SocketHandle socket, ReceiveMode mode, unsigned char* area, int count) {
  auto& sockets = platform::Sockets();
  unsigned char* const next = area + count;
  if (mode == ReceiveMode::kBlock) return sockets.Receive(socket, next, kBlockSize - count);
  const int peeked = sockets.Peek(socket, next, kReadAreaSize - count);
  if (peeked <= 0) return peeked;
  return sockets.Receive(socket, next, BytesOfMessage(mode, area, count, peeked));
}

// Takes a message in, a few reads for all of it. A read that was interrupted or would
// block is tried again after a pause; every wait after the first counts against the
// message's deadline.
int Receive(platform::SocketHandle socket, ReceiveMode mode) {
  if (IsClosed(socket)) return 0;
  std::array<unsigned char, kReadAreaSize> area{};
  int count = 0;
  bool readable = true;  // the WaitForHost before the receive has seen the first bytes
  while (!Complete(mode, area.data(), count)) {
    if (!readable && !ReadableInTime(socket)) {
      return ReceiveFailed(socket, area.data(), count, "the message's time limit has passed");
    }
    readable = false;
    const int received = ReadMore(socket, mode, area.data(), count);
    if (received > 0) {
      count += received;
      continue;
    }
    const platform::ErrorCode code =
        received < 0 ? platform::Sockets().LastError() : platform::kErrorSuccess;
    if (received == 0) return ReceiveFailed(socket, area.data(), count, "connection closed");
    if (code != platform::kWsaInterrupted && code != platform::kWsaWouldBlock) {
      return ReceiveFailed(socket, area.data(), count, "read failed");
    }
    platform::System().Sleep(kRetryPauseMs);
  }
  // A full message's dropped byte is not part of it.
  const int length = count < kReceiveBufferSize ? count : kReceiveBufferSize;
  ReceiveBuffer.fill(0);
  ReceiveLength = length;
  std::memcpy(ReceiveBuffer.data(), area.data(), static_cast<std::size_t>(length));
  trace::HostMessage(trace::Direction::kReceived, ReceiveBuffer.data(),
                     static_cast<std::size_t>(length), TraceMasking());
  return 1;
}

}  // namespace

int StartSocketLibrary() {
  HostSession = platform::kNoSocket;
  sessionClosed = true;
  SessionCarries = SessionMessages::kText;
  return platform::Sockets().StartLibrary() ? 1 : 0;
}

int OpenHostSession(const char* hostAddress, int hostPort) {
  auto& sockets = platform::Sockets();
  HostSession = sockets.OpenStream();
  if (HostSession == platform::kNoSocket) return 0;
  sessionClosed = false;
  StartDeadline(kLongestWaitSeconds);
  const std::uint32_t address = sockets.ParseIpv4(hostAddress);
  const auto port = static_cast<std::uint16_t>(hostPort & 0xFFFF);
  if (sockets.Connect(HostSession, address, port) ||
      sockets.Connect(HostSession, address, port)) {
    return 1;
  }
  CloseSocket(HostSession);  // HostSession keeps the closed handle until EndHostSession
  return 0;
}

int SendText(platform::SocketHandle socket, const char* text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  return SendBlock(socket, text, static_cast<int>(length));
}

int SendBlock(platform::SocketHandle socket, const void* bytes, int count) {
  if (IsClosed(socket)) {
    trace::Note("not sent: the connection is closed");
    return 0;
  }
  if (bytes != nullptr && count > 0) {
    trace::HostMessage(trace::Direction::kSent, static_cast<const unsigned char*>(bytes),
                       static_cast<std::size_t>(count), TraceMasking());
  }
  if (bytes == nullptr || count <= 0 ||
      platform::Sockets().Send(socket, bytes, count) != count) {
    CloseSocket(socket);
    return 0;
  }
  return 1;
}

bool WaitForHost(int seconds) {
  StartDeadline(seconds);
  if (IsClosed(HostSession)) {
    trace::Note("no wait for the host: the connection is closed");
    return false;
  }
  return platform::Sockets().WaitReadable(HostSession, seconds) > 0;
}

int ReceiveReply(platform::SocketHandle socket) { return Receive(socket, ReceiveMode::kReply); }

int ReceiveFrame(platform::SocketHandle socket) { return Receive(socket, ReceiveMode::kFrame); }

int ReceiveBlock(platform::SocketHandle socket) { return Receive(socket, ReceiveMode::kBlock); }

void EndHostSession() {
  CloseSocket(HostSession);
  HostSession = platform::kNoSocket;
  sessionClosed = true;
  platform::Sockets().StopLibrary();
}

}  // namespace zepra::hostlink
