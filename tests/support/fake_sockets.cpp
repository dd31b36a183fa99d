// Fake of the seam's socket area.
#include "tests/support/fake_sockets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zepra::testing {

void FakeSockets::PeerSends(std::string_view bytes) {
  for (const char c : bytes) {
    reads_.push_back({ReadEvent::kByte, static_cast<unsigned char>(c), 0});
  }
}

void FakeSockets::ReadFails(platform::ErrorCode code) {
  reads_.push_back({ReadEvent::kError, 0, code});
}

void FakeSockets::PeerCloses() { reads_.push_back({ReadEvent::kClose, 0, 0}); }

std::string FakeSockets::SentBytes() const {
  std::string all;
  for (const auto& piece : sent) all += piece;
  return all;
}

std::string FakeSockets::PendingBytes() const {
  std::string pending;
  for (const auto& event : reads_) {
    if (event.kind == ReadEvent::kByte) pending += static_cast<char>(event.byte);
  }
  return pending;
}

int FakeSockets::OpenCount() const {
  int open = 0;
  for (const auto& [socket, closes] : closes_) open += closes == 0 ? 1 : 0;
  return open;
}

::testing::AssertionResult FakeSockets::Balanced() const {
  for (const auto& [socket, closes] : closes_) {
    if (closes != 1) {
      return ::testing::AssertionFailure()
             << "socket " << socket << " closed " << closes << " times";
    }
  }
  if (starts != stops) {
    return ::testing::AssertionFailure() << starts << " starts, " << stops << " stops";
  }
  if (misuses != 0)
    return ::testing::AssertionFailure() << misuses << " uses of a closed socket";
  return ::testing::AssertionSuccess();
}

bool FakeSockets::Fail(platform::ErrorCode code) {
  lastError_ = code;
  return false;
}

bool FakeSockets::IsOpen(platform::SocketHandle socket) {
  const auto found = closes_.find(socket);
  if (found != closes_.end() && found->second == 0) return true;
  ++misuses;
  return Fail(kNotSocketCode);
}

bool FakeSockets::StartLibrary() {
  if (calls_.Record("Sockets.StartLibrary")) return false;
  ++starts;
  return true;
}

void FakeSockets::StopLibrary() {
  calls_.Record("Sockets.StopLibrary");
  ++stops;
}

platform::SocketHandle FakeSockets::OpenStream() {
  if (calls_.Record("Sockets.OpenStream")) {
    Fail(10024);  // WSAEMFILE
    return platform::kNoSocket;
  }
  const platform::SocketHandle socket = nextSocket_++;
  closes_[socket] = 0;
  return socket;
}

std::uint32_t FakeSockets::ParseIpv4(const char* text) {
  if (calls_.Record("Sockets.ParseIpv4", text != nullptr ? text : "(null)") ||
      text == nullptr) {
    return kNoAddress;
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
      c > 255 || d > 255) {
    return kNoAddress;
  }
  // Network byte order as the bytes lie in memory, whatever this machine's order.
  const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                  static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
  std::uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof address);
  return address;
}

bool FakeSockets::Connect(platform::SocketHandle socket, std::uint32_t address,
                          std::uint16_t port) {
  const bool fault = calls_.Record("Sockets.Connect", "port=" + std::to_string(port));
  connectPorts.push_back(port);
  if (!IsOpen(socket)) return false;
  if (fault) return Fail(10061);                  // WSAECONNREFUSED
  if (address == kNoAddress) return Fail(10049);  // WSAEADDRNOTAVAIL
  return true;
}

int FakeSockets::Send(platform::SocketHandle socket, const void* data, int count) {
  const bool fault = calls_.Record("Sockets.Send", "count=" + std::to_string(count));
  if (!IsOpen(socket)) return -1;
  if (fault) {
    Fail(kFaultCode);
    return -1;
  }
  int accepted = count;
  if (!sendLimits_.empty()) {
    accepted = std::min(count, sendLimits_.front());
    sendLimits_.pop_front();
  }
  sent.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(accepted));
  return accepted;
}

int FakeSockets::ReceiveByte(platform::SocketHandle socket, unsigned char* byte) {
  const bool fault = calls_.Record("Sockets.ReceiveByte");
  if (!IsOpen(socket)) return -1;
  if (fault) {
    Fail(kFaultCode);
    return -1;
  }
  if (reads_.empty()) {
    // A real blocking read would hang here: the code under test read without a ready wait.
    ADD_FAILURE() << "read with nothing scripted";
    Fail(kFaultCode);
    return -1;
  }
  const ReadEvent event = reads_.front();
  switch (event.kind) {
    case ReadEvent::kClose:
      return 0;  // stays queued: every later read also meets the close
    case ReadEvent::kError:
      reads_.pop_front();
      Fail(event.code);
      return -1;
    case ReadEvent::kByte:
      reads_.pop_front();
      *byte = event.byte;
      return 1;
  }
  return -1;
}

int FakeSockets::WaitReadable(platform::SocketHandle socket, int seconds) {
  const bool fault =
      calls_.Record("Sockets.WaitReadable", "seconds=" + std::to_string(seconds));
  waitSeconds.push_back(seconds);
  if (!IsOpen(socket)) return -1;
  if (fault) {
    Fail(10022);  // WSAEINVAL
    return -1;
  }
  return reads_.empty() ? 0 : 1;
}

void FakeSockets::Close(platform::SocketHandle socket) {
  calls_.Record("Sockets.Close");
  const auto found = closes_.find(socket);
  if (found == closes_.end()) {
    ++misuses;
    return;
  }
  ++found->second;
}

}  // namespace zepra::testing
