// Fake of the seam's socket area.
#include "tests/support/fake_sockets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zepra::testing {

// An empty piece is dropped, because a bytes event with nothing in it would make Read return 0,
// which a caller takes for the peer's close.
void FakeSockets::PeerSends(std::string_view bytes) {
  if (!bytes.empty()) reads_.push_back({ReadEvent::kBytes, std::string(bytes), 0, 0});
}

void FakeSockets::ReadFails(platform::ErrorCode code) {
  reads_.push_back({ReadEvent::kError, {}, code, 0});
}

void FakeSockets::PeerCloses() { reads_.push_back({ReadEvent::kClose, {}, 0, 0}); }

void FakeSockets::PeerPauses(std::uint64_t milliseconds) {
  reads_.push_back({ReadEvent::kPause, {}, 0, milliseconds});
}

// Each byte is an event of its own, so a read gets one byte however large its buffer. A count of 3
// queues byte, pause, byte, pause, byte, pause; the last pause still delays whatever is scripted
// next.
void FakeSockets::PeerTrickles(char byte, int count, std::uint64_t pauseMs) {
  for (int i = 0; i < count; ++i) {
    PeerSends(std::string(1, byte));
    PeerPauses(pauseMs);
  }
}

std::string FakeSockets::SentBytes() const {
  std::string all;
  for (const auto& piece : sent) all += piece;
  return all;
}

// Errors, closes and pauses carry an empty string and add nothing. Peeked bytes still count, since
// only a taking read erases them.
std::string FakeSockets::PendingBytes() const {
  std::string pending;
  for (const auto& event : reads_) {
    pending += event.bytes;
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
    // A count of 0 is a socket left open, 2 a socket closed twice.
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

// Closed sockets keep their entry in closes_ with a count above 0, so a closed handle and an
// unknown one are refused alike. The error code is already set on false; callers only return their
// own failure value.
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
  receiveLimitMs_ = 0;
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
  // The handle is checked before the planned fault, so a misuse is counted, and its code reported,
  // even when the call was due to fail anyway.
  if (!IsOpen(socket)) return false;
  if (fault) return Fail(10061);                  // WSAECONNREFUSED
  if (address == kNoAddress) return Fail(10049);  // WSAEADDRNOTAVAIL
  return true;
}

int FakeSockets::Send(platform::SocketHandle socket, const void* data, int count) {
  const bool fault = calls_.Record("Sockets.Send", "count=" + std::to_string(count));
  if (!IsOpen(socket)) return -1;
  ++sendCalls;
  if (fault) {
    ++failedSends;
    Fail(kFaultCode);
    return -1;
  }
  int accepted = count;
  if (!sendLimits_.empty()) {
    accepted = std::min(count, sendLimits_.front());
    sendLimits_.pop_front();
  }
  if (accepted != count) ++failedSends;
  sent.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(accepted));
  return accepted;
}

bool FakeSockets::SetReceiveLimit(platform::SocketHandle socket, std::uint32_t milliseconds) {
  const bool fault =
      calls_.Record("Sockets.SetReceiveLimit", "milliseconds=" + std::to_string(milliseconds));
  receiveLimits.push_back(milliseconds);
  if (!IsOpen(socket)) return false;
  if (fault) return Fail(10022);  // WSAEINVAL
  receiveLimitMs_ = milliseconds;
  return true;
}

int FakeSockets::Receive(platform::SocketHandle socket, void* buffer, int count) {
  const bool fault = calls_.Record("Sockets.Receive", "count=" + std::to_string(count));
  if (beforeWait) beforeWait();  // a receive waits for its first byte
  if (!IsOpen(socket)) return -1;
  if (fault) {
    Fail(kFaultCode);
    return -1;
  }
  if (reads_.empty() || reads_.front().kind == ReadEvent::kPause) {
    if (receiveLimitMs_ == 0) {
      // A real blocking read would hang here: the code under test read without a limit.
      ADD_FAILURE() << "read with nothing readable scripted and no receive limit";
      Fail(kFaultCode);
      return -1;
    }
    if (Wait(socket, receiveLimitMs_) == 0) {
      Fail(platform::kWsaTimedOut);
      return -1;
    }
  }
  ReadEvent& event = reads_.front();
  switch (event.kind) {
    case ReadEvent::kClose:
      return 0;  // stays queued: every later read also meets the close
    case ReadEvent::kError: {
      const platform::ErrorCode code = event.code;
      reads_.pop_front();
      Fail(code);
      return -1;
    }
    case ReadEvent::kBytes: {
      std::size_t size = std::min(event.bytes.size(), static_cast<std::size_t>(count));
      if (readCap > 0) size = std::min(size, static_cast<std::size_t>(readCap));
      std::memcpy(buffer, event.bytes.data(), size);
      event.bytes.erase(0, size);
      if (event.bytes.empty()) reads_.pop_front();
      return static_cast<int>(size);
    }
    case ReadEvent::kPause:
      break;
  }
  return -1;
}

// Uses up pauses at the front of the queue until something readable is there or the limit is
// spent. With a limit of 1000, pauses of 300 and 500 before a piece give 1 and move the clock by
// 800. A single pause of 1500 gives 0, moves the clock by 1000 and keeps 500 for the next wait.
int FakeSockets::Wait(platform::SocketHandle socket, std::uint64_t milliseconds) {
  if (!IsOpen(socket)) return -1;
  std::uint64_t waited = 0;
  while (!reads_.empty() && reads_.front().kind == ReadEvent::kPause) {
    ReadEvent& pause = reads_.front();
    // The step never exceeds what is left of the limit, so the unsigned subtraction cannot wrap.
    const std::uint64_t step = std::min(pause.milliseconds, milliseconds - waited);
    waited += step;
    pause.milliseconds -= step;
    if (pause.milliseconds > 0) break;  // the limit ran out inside the pause
    reads_.pop_front();
  }
  // Errors and closes count as ready too, since a read would return at once with them.
  const bool ready = !reads_.empty() && reads_.front().kind != ReadEvent::kPause;
  // When the queue runs dry after a pause, the rest of the limit passes as well.
  if (!ready) waited = milliseconds;
  if (clock_ != nullptr) clock_->Advance(waited);
  return ready ? 1 : 0;
}

int FakeSockets::WaitReadableMs(platform::SocketHandle socket, std::uint32_t milliseconds) {
  const bool fault =
      calls_.Record("Sockets.WaitReadableMs", "milliseconds=" + std::to_string(milliseconds));
  waitMs.push_back(milliseconds);
  if (beforeWait) beforeWait();
  if (fault) {
    if (!IsOpen(socket)) return -1;
    Fail(10022);  // WSAEINVAL
    return -1;
  }
  return Wait(socket, milliseconds);
}

bool FakeSockets::SetLinger(platform::SocketHandle socket, bool on, std::uint16_t seconds) {
  const bool fault =
      calls_.Record("Sockets.SetLinger",
                    std::string(on ? "on" : "off") + " seconds=" + std::to_string(seconds));
  if (!IsOpen(socket)) return false;
  if (fault) return Fail(kFaultCode);
  resetOnClose_[socket] = on && seconds == 0;
  return true;
}

void FakeSockets::Close(platform::SocketHandle socket) {
  calls_.Record("Sockets.Close");
  const auto found = closes_.find(socket);
  if (found == closes_.end()) {
    ++misuses;
    return;
  }
  if (found->second == 0 && resetOnClose_[socket]) ++resets;
  ++found->second;
}

}  // namespace zepra::testing
