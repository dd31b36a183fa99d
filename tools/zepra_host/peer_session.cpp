// Reading, sending and logging on one connection of the host simulator.
#include "tools/zepra_host/peer_session.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "tools/common/deadline.h"
#include "tools/common/framed_wire.h"

namespace zepra::tools::host {
namespace {

constexpr int kStopPollMs = 100;
// Reads and writes the messages of one connection and logs them under its name. The reading
// methods share the Read template and differ in the test that ends a message, while Send numbers
// the outgoing messages so that a drop can strike a chosen one. A read that yields nothing closes
// the connection, so a peer can simply stop at the first nullopt.
constexpr std::string_view kFromLibrary = DirectionText(Direction::kFromLibrary);
constexpr std::string_view kToLibrary = DirectionText(Direction::kToLibrary);

}  // namespace

PeerSession::PeerSession(TcpConnection& connection, Transcript& transcript, std::string name,
                         const Behaviour& behaviour, MessageKind kind,
                         const std::atomic<bool>* stop)
    : connection_(connection),
      transcript_(transcript),
      name_(std::move(name)),
      behaviour_(behaviour),
      kind_(kind),
      stop_(stop) {}

bool PeerSession::Pause(int milliseconds) const {
  const Deadline pause(milliseconds);
  while (!pause.Passed()) {
    if (Stopping()) return false;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::min(pause.MillisecondsLeft(), kStopPollMs)));
  }
  return true;
}

bool PeerSession::Send(const Bytes& message, std::size_t checkBytes) {
  ++sent_;
  if (behaviour_.delayMs > 0) {
    Note("waiting " + std::to_string(behaviour_.delayMs) + " ms before message " +
         std::to_string(sent_));
    Flush();
    if (!Pause(behaviour_.delayMs)) {
      Note("stopped while waiting; closing the connection");
      Close();
      return false;
    }
  }
  if (behaviour_.dropAt == sent_) {
    Note("dropping the connection in place of message " + std::to_string(sent_));
    Close();
    return false;
  }
  // The message goes out before it is logged: the library waits for no log entry, and the
  // entries keep their order (the library's last message first).
  const bool delivered = connection_.Write(message);
  LogMessage(kToLibrary, message, checkBytes);
  if (!delivered) {
    Note("the library has gone; the message was not delivered");
    return false;
  }
  return true;
}

void PeerSession::LogReceived() {
  if (!received_) return;
  Log(transcript_.MessageEntry(name_, kFromLibrary, *received_, receivedCheckBytes_, kind_));
  received_.reset();
}

void PeerSession::LogMessage(std::string_view direction, const Bytes& message,
                             std::size_t checkBytes) {
  LogReceived();
  Log(transcript_.MessageEntry(name_, direction, message, checkBytes, kind_));
}

void PeerSession::Log(const std::string& entry) {
  unwritten_ += entry;
  ++unwrittenEntries_;
}

void PeerSession::Flush() {
  LogReceived();
  transcript_.WriteEntries(unwritten_, unwrittenEntries_);
  unwritten_.clear();
  unwrittenEntries_ = 0;
}

std::nullopt_t PeerSession::Unfinished(const Bytes& message, std::size_t checkBytes,
                                       const std::string& why) {
  LogMessage(kFromLibrary, message, std::min(checkBytes, message.size()));
  Note(why + "; closing the connection");
  Close();
  return std::nullopt;
}

template <typename Ended>
std::optional<Bytes> PeerSession::Read(Ended ended, std::size_t checkBytes, int quietEndMs) {
  Bytes message;
  const Deadline first(kLibraryFirstByteMs);
  std::optional<Deadline> whole;  // from the message's first byte
  std::optional<Deadline> quiet;  // from its last byte, when silence may end it
  for (;;) {
    if (Stopping()) {
      if (!message.empty()) return Unfinished(message, checkBytes, "stopped mid-message");
      Close();
      return std::nullopt;
    }
    if (unread_.empty()) {
      const Deadline& limit = !whole ? first
                              : quiet && quiet->MillisecondsLeft() < whole->MillisecondsLeft()
                                  ? *quiet
                                  : *whole;
      // The session's entries are written before it waits, not before it takes what the
      // library has already sent.
      const bool logged = unwrittenEntries_ == 0 && !received_;
      const int waitMs = logged ? std::min(limit.MillisecondsLeft(), kStopPollMs) : 0;
      const ReadStatus status = connection_.ReadSome(unread_, kMostReceivedAtOnce, waitMs);
      if (status == ReadStatus::kTimeout && !logged) {
        Flush();
        continue;
      }
      if (status == ReadStatus::kTimeout && !limit.Passed()) continue;
      if (status != ReadStatus::kByte) {
        if (message.empty()) {
          Note(status == ReadStatus::kClosed ? "the library closed the connection"
                                             : "nothing from the library; giving up");
          Close();
          return std::nullopt;
        }
        if (status == ReadStatus::kClosed) {
          return Unfinished(message, checkBytes,
                            "the library closed the connection mid-message");
        }
        if (quiet && quiet->Passed() && !whole->Passed()) break;  // a request without an end
        return Unfinished(message, checkBytes,
                          "the message stopped after " + std::to_string(message.size()) +
                              " bytes, without its end");
      }
    }
    // The end rule is asked byte by byte, as if each came alone: what follows the end
    // stays unread, the start of the next message.
    if (!whole) whole.emplace(kWholeMessageMs);
    if (quietEndMs > 0) quiet.emplace(quietEndMs);
    std::size_t taken = 0;
    bool complete = false;
    while (taken < unread_.size() && !complete && message.size() < kLongestLibraryMessage) {
      message.push_back(unread_[taken++]);
      complete = ended(message);
    }
    unread_.erase(0, taken);
    if (complete) break;
    if (message.size() >= kLongestLibraryMessage) {
      return Unfinished(message, 0,
                        "no end within " + std::to_string(message.size()) + " bytes: refused");
    }
  }
  // Logged once the host has answered it, or before anything else is logged or waited for.
  received_ = message;
  receivedCheckBytes_ = checkBytes;
  return message;
}

std::optional<Bytes> PeerSession::ReadRequest() {
  return Read([](const Bytes& message) { return message.back() == kEtx; }, 0, kRequestQuietMs);
}

std::optional<Bytes> PeerSession::ReadFrame() {
  return Read(
      [](const Bytes& message) {
        return message.size() > kFrameCheckBytes &&
               (message[message.size() - 1 - kFrameCheckBytes] == kEtx ||
                FrameCheckMatches(message));
      },
      kFrameCheckBytes);
}

std::optional<Bytes> PeerSession::ReadExactly(std::size_t count, std::size_t checkBytes) {
  return Read([count](const Bytes& m) { return m.size() == count; }, checkBytes);
}

std::optional<unsigned char> PeerSession::ReadByte() {
  auto message = Read([](const Bytes&) { return true; });
  if (!message) return std::nullopt;
  return static_cast<unsigned char>(message->front());
}

void PeerSession::AwaitClose(int timeoutMs) {
  Flush();
  if (!connection_.open()) return;
  // What came behind the last message is the first of what the library still sent.
  std::string rest = std::exchange(unread_, {});
  const Deadline limit(timeoutMs);
  bool closed = false;
  bool waited = false;
  while (!closed && !limit.Passed() && !Stopping() &&
         (!waited || rest.size() < kLongestLibraryMessage)) {
    closed = connection_.WaitForClose(std::min(limit.MillisecondsLeft(), kStopPollMs), &rest);
    waited = true;
  }
  if (!rest.empty()) LogMessage(kFromLibrary, rest, 0);
  Note(closed ? "the library closed the connection" : "closing a connection left open");
  Close();
}

void PeerSession::Note(const std::string& text) {
  LogReceived();
  Log(transcript_.NoteEntry(name_, text));
}

void PeerSession::Close() {
  connection_.Close();
  unread_.clear();
}

PeerSession::~PeerSession() { Flush(); }

}  // namespace zepra::tools::host
