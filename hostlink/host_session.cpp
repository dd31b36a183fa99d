// The host socket session: connection, sends, waits and byte-wise receives.
#include "hostlink/host_session.h"

#include <cstring>

#include "platform/platform.h"

namespace zepra::hostlink {

platform::Mutex HostExchangeMutex;
platform::SocketHandle HostSession = platform::kNoSocket;
std::array<unsigned char, kReceiveBufferSize> ReceiveBuffer{};
std::int32_t ReceiveLength = 0;

namespace {

constexpr std::uint32_t kRetryPauseMs =
    500;                                 // after a read that was interrupted or would block
constexpr int kLongestWaitSeconds = 30;  // the limit before any WaitForHost has run

// Whether the socket in HostSession has been closed. A closed socket is never used again:
// its number may already belong to a new socket or file of the process.
bool sessionClosed = true;
// The time limit of the last WaitForHost, which also bounds each further byte of the
// message received after it, so a host that stops mid-message cannot hold the caller.
int messageSeconds = kLongestWaitSeconds;

enum class ReceiveMode { kReply, kFrame, kBlock };

bool IsClosed(platform::SocketHandle socket) {
  return socket == platform::kNoSocket || (socket == HostSession && sessionClosed);
}

void CloseSocket(platform::SocketHandle socket) {
  if (IsClosed(socket)) return;
  platform::Sockets().Close(socket);
  if (socket == HostSession) sessionClosed = true;
}

// Reads one byte, retrying reads that were interrupted or would block after a pause.
// `bounded`: the byte must become readable within messageSeconds (every byte but the
// first, whose arrival WaitForHost has already seen). False when no byte came.
bool ReadByte(platform::SocketHandle socket, bool bounded, unsigned char& byte) {
  auto& sockets = platform::Sockets();
  for (;;) {
    if (bounded && sockets.WaitReadable(socket, messageSeconds) <= 0) return false;
    const int received = sockets.ReceiveByte(socket, &byte);
    if (received == 1) return true;
    if (received == 0) return false;  // the peer has closed the connection
    const platform::ErrorCode code = sockets.LastError();
    if (code != platform::kWsaInterrupted && code != platform::kWsaWouldBlock) return false;
    platform::System().Sleep(kRetryPauseMs);
  }
}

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

int Receive(platform::SocketHandle socket, ReceiveMode mode) {
  if (IsClosed(socket)) return 0;
  std::array<unsigned char, kReceiveBufferSize> message{};
  int count = 0;
  for (;;) {
    unsigned char byte = 0;
    if (!ReadByte(socket, count > 0, byte)) {
      CloseSocket(socket);
      return 0;
    }
    if (count == kReceiveBufferSize) break;  // full without an end: this byte is dropped
    message[count++] = byte;
    if (MessageEnds(mode, message.data(), count)) break;
  }
  ReceiveBuffer.fill(0);
  ReceiveLength = count;
  std::memcpy(ReceiveBuffer.data(), message.data(), static_cast<std::size_t>(count));
  return 1;
}

}  // namespace

int StartSocketLibrary() {
  HostSession = platform::kNoSocket;
  sessionClosed = true;
  return platform::Sockets().StartLibrary() ? 1 : 0;
}

int OpenHostSession(const char* hostAddress, int hostPort) {
  auto& sockets = platform::Sockets();
  HostSession = sockets.OpenStream();
  if (HostSession == platform::kNoSocket) return 0;
  sessionClosed = false;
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
  if (IsClosed(socket)) return 0;
  if (bytes == nullptr || count <= 0 ||
      platform::Sockets().Send(socket, bytes, count) != count) {
    CloseSocket(socket);
    return 0;
  }
  return 1;
}

bool WaitForHost(int seconds) {
  messageSeconds = seconds;
  if (IsClosed(HostSession)) return false;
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
