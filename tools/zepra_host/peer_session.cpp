// Reading, sending and logging on one connection of the host simulator.
#include "tools/zepra_host/peer_session.h"

#include <chrono>
#include <thread>

#include "tools/common/framed_wire.h"

namespace zepra::tools::host {
namespace {

// Reads and writes the messages of one connection and logs them under its name. The reading
// methods share the Read template and differ in the test that ends a message, while Send numbers
// the outgoing messages so that a drop can strike a chosen one. A read that yields nothing closes
// the connection, so a peer can simply stop at the first nullopt.
constexpr std::string_view kFromLibrary = DirectionText(Direction::kFromLibrary);
constexpr std::string_view kToLibrary = DirectionText(Direction::kToLibrary);

}  // namespace

// The connection and the transcript are held by reference and must outlive the session; the
// behaviour is copied, so a temporary may be passed.
PeerSession::PeerSession(TcpConnection& connection, Transcript& transcript, std::string name,
                         const Behaviour& behaviour, MessageKind kind)
    : connection_(connection),
      transcript_(transcript),
      name_(std::move(name)),
      behaviour_(behaviour),
      kind_(kind) {}

bool PeerSession::Send(const Bytes& message, std::size_t checkBytes) {
  // Counted before the tests below, so messages are numbered from 1: dropAt 2 lets the first
  // message out and closes in place of the second, and dropAt 0 matches none.
  ++sent_;
  if (behaviour_.delayMs > 0) {
    Note("waiting " + std::to_string(behaviour_.delayMs) + " ms before message " +
         std::to_string(sent_));
    std::this_thread::sleep_for(std::chrono::milliseconds(behaviour_.delayMs));
  }
  if (behaviour_.dropAt == sent_) {
    Note("dropping the connection in place of message " + std::to_string(sent_));
    connection_.Close();
    return false;
  }
  // Logged before the write, so a message that could not be delivered still appears, followed by
  // the note saying so.
  transcript_.Message(name_, kToLibrary, message, checkBytes, kind_);
  if (!connection_.Write(message)) {
    Note("the library has gone; the message was not delivered");
    return false;
  }
  return true;
}

template <typename Ended>
std::optional<Bytes> PeerSession::Read(Ended ended, std::size_t checkBytes) {
  Bytes message;
  unsigned char byte = 0;
  for (;;) {
    // Waits up to 40000 ms for a message to begin, but only 300 ms between its bytes.
    const int limit = message.empty() ? kLibraryFirstByteMs : kMessageGapMs;
    const ReadStatus status = connection_.ReadByte(byte, limit);
    if (status == ReadStatus::kByte) {
      message.push_back(static_cast<char>(byte));
      // Tested after each byte, so the test can rely on a message that is not empty.
      if (ended(message)) break;
      continue;
    }
    if (!message.empty()) break;  // a pause, or the close, ends what has come
    Note(status == ReadStatus::kClosed ? "the library closed the connection"
                                       : "nothing from the library; giving up");
    connection_.Close();
    return std::nullopt;
  }
  transcript_.Message(name_, kFromLibrary, message, checkBytes, kind_);
  return message;
}

std::optional<Bytes> PeerSession::ReadUntilEtx() {
  return Read([](const Bytes& message) { return message.back() == kEtx; });
}

std::optional<Bytes> PeerSession::ReadFrame() {
  return Read(
      [](const Bytes& message) {
        // Looks at the byte just before the check bytes. With two of them, a 10-byte message ends
        // when index 7 is ETX. The size test comes first to keep the index from going below zero.
        return message.size() > kFrameCheckBytes &&
               message[message.size() - 1 - kFrameCheckBytes] == kEtx;
      },
      kFrameCheckBytes);
}

std::optional<Bytes> PeerSession::ReadExactly(std::size_t count, std::size_t checkBytes) {
  auto message = Read([count](const Bytes& m) { return m.size() == count; }, checkBytes);
  // Read also returns what came before a pause, so a short message has to be caught here.
  if (message && message->size() != count) {
    Note("the message stopped after " + std::to_string(message->size()) + " of " +
         std::to_string(count) + " bytes");
    connection_.Close();
    return std::nullopt;
  }
  return message;
}

std::optional<unsigned char> PeerSession::ReadByte() {
  auto message = Read([](const Bytes&) { return true; });
  if (!message) return std::nullopt;
  return static_cast<unsigned char>(message->front());
}

void PeerSession::AwaitClose(int timeoutMs) {
  // After a drop or a failed read the connection is closed already, and a second note about its
  // end would be misleading.
  if (!connection_.open()) return;
  std::string rest;
  const bool closed = connection_.WaitForClose(timeoutMs, &rest);
  if (!rest.empty()) transcript_.Message(name_, kFromLibrary, rest, 0, kind_);
  Note(closed ? "the library closed the connection" : "closing a connection left open");
  connection_.Close();
}

void PeerSession::Note(const std::string& text) { transcript_.Note(name_, text); }

}  // namespace zepra::tools::host
