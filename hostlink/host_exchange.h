// HostExchange: one exchange's hold on the host link (socket library, the session socket,
// the message deadline, the bytes taken from the host and not yet received), run on the
// socket API and the clock it is handed, and the sends, the wait for the host and the three
// receive modes into the link's receive buffer (hostlink/host_state.h).
//
// One exchange at a time per process: every host exchange holds its link's exchangeLock for
// its whole run, so a second one waits for the first.
// Calling order: StartSocketLibrary (on failure stop there), OpenHostSession, sends /
// waits / receives (a receive only after a ready wait), MarkCompleted when the protocol
// has run to its end; the session ends once, by EndHostSession or when the exchange goes,
// whichever comes first.
//
// How the socket is closed: once anything has been sent, a session that closes without
// having completed (a send or receive failed, or the exchange failed) is reset (linger
// on, time 0), so that the system drops what the host has not yet received instead of
// delivering it after the call has returned: a request given up on never reaches the host
// later. A completed exchange, and one that failed before sending, close normally, unless
// bytes the host sent behind the last message were taken and never received: the system
// resets a connection closed with unread bytes, so the session does the same for those it
// took on their behalf, and the host sees what it saw when they stayed in the system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "hostlink/host_state.h"
#include "platform/socket_api.h"
#include "platform/system_api.h"

namespace zepra::hostlink {

inline constexpr int kBlockSize = 1024;  // the fixed message of ReceiveBlock

// What an exchange runs on: the exports hand the platform's and the process's state
// (exports/platform_host_link.h), tests hand fakes and a state of their own.
struct HostLink {
  platform::SocketApi& sockets;
  platform::SystemApi& clock;  // the message deadlines and the pause before a read again
  HostState& state;            // the lock, the session's socket, the last message
};

// What the session carries, for the trace's masking: approval text, framed text with its
// check bytes (never shown beside masked text), or settlement messages (masked by field).
enum class SessionMessages { kText, kFrames, kSettlement };

// The end rule of a receive.
enum class ReceiveMode { kReply, kFrame, kBlock };

class HostExchange {
 public:
  HostExchange(HostLink link, SessionMessages carries) : link_(link), carries_(carries) {}
  ~HostExchange() { EndHostSession(); }
  HostExchange(const HostExchange&) = delete;
  HostExchange& operator=(const HostExchange&) = delete;

  // Sets the state's session to -1 and starts the socket library (version 2.0). False when it
  // did not start: nothing is stopped then.
  [[nodiscard]] bool StartSocketLibrary();

  // A new TCP socket in the state's session, connected to hostAddress (dotted IPv4) and the low
  // 16 bits of hostPort, with a second attempt at once when the first fails. False when no
  // socket was made or both attempts failed (the socket is then closed; the session keeps
  // its number until the end).
  [[nodiscard]] bool OpenHostSession(const char* hostAddress, int hostPort);

  // One send call of the text's bytes before its zero byte. True when all were accepted;
  // otherwise (an empty text included, which is not sent) the socket is closed.
  [[nodiscard]] bool SendText(const char* text);
  // One send call of the bytes. True when all were accepted; otherwise the socket is closed.
  [[nodiscard]] bool SendBlock(std::span<const unsigned char> bytes);

  // Waits up to `seconds` for the host's next message to begin: true ready, false on a
  // time-out, a failed wait, or a socket that is already closed. The time limit, counted
  // from the start of this wait, also bounds the whole message that the next receive takes
  // in. The wait is the receive itself: one recv with the socket's receive limit set to the
  // time, which takes whatever is queued (the limit is set only when it changes, and should
  // the system refuse it, a select waits first). Bytes already taken behind the last
  // message make it ready at once. A connection that the host closed or that failed is
  // ready too, as a select would say: the receive reports it.
  [[nodiscard]] bool WaitForHost(int seconds);

  // The receives take what is queued, in whole receives, a few per message. True with the
  // message published in the state's receive buffer; false with the socket closed and
  // the buffer left as it was, when a read fails, the peer closes the connection, or the
  // message is not whole when the time limit of the WaitForHost before the receive has
  // passed. A read that was interrupted or would block is tried again after 500 ms, within
  // the same time limit.
  //
  // ReceiveReply ends at ETX, EOT, LF or CR; ReceiveFrame at EOT, ENQ, ACK, LF or NAK, or
  // two bytes after an ETX. Both take at most 1025 bytes: after 1025 bytes without an end,
  // one more byte is taken and dropped. ReceiveBlock takes exactly 1024 bytes. Bytes behind
  // the end that came with the message stay, in order, in the exchange's own area for the
  // next receive, as the system's queue would keep them.
  [[nodiscard]] bool ReceiveReply();
  [[nodiscard]] bool ReceiveFrame();
  [[nodiscard]] bool ReceiveBlock();

  // The bytes taken from the host behind the last message, which the next receive sees
  // first (before what the system still holds).
  [[nodiscard]] std::span<const unsigned char> Held() const;

  // The message of the last completed receive (the link's state holds it).
  [[nodiscard]] std::span<const unsigned char> Message() const { return link_.state.Message(); }

  // The exchange has run its protocol to the end: the session closes normally, so that
  // its last bytes (an ACK, an "FR03") still reach the host.
  void MarkCompleted() { completed_ = true; }

  // Closes the socket unless it is closed already (reset or normally, as above), sets
  // the state's session to -1 and stops the socket library; once, and only after a start: later
  // calls do nothing.
  void EndHostSession();

 private:
  // What one receive from the system gave.
  enum class Taken { kBytes, kClosed, kFailed, kTimedOut, kWaitFailed };

  [[nodiscard]] bool IsClosed() const;
  void CloseSocket();
  void StartDeadline(int seconds);
  [[nodiscard]] std::uint32_t TimeLeftMs() const;
  [[nodiscard]] bool LimitReceivesTo(std::uint32_t milliseconds);
  [[nodiscard]] Taken TakeQueued(std::uint32_t limitMs);
  [[nodiscard]] bool Receive(ReceiveMode mode);
  void Publish(std::size_t size);
  [[nodiscard]] bool ReceiveFailed(const char* why);

  HostLink link_;
  SessionMessages carries_;
  bool libraryStarted_ = false;
  // The session's socket, platform::kNoSocket once closed. A closed socket is never used
  // again: its number may already belong to another.
  platform::SocketHandle socket_ = platform::kNoSocket;
  // A send call has been made on the session: a failed or partial one may have left bytes
  // queued as well.
  bool sentAnything_ = false;
  bool completed_ = false;
  // When the message that the last WaitForHost began must be in, on the link's clock: its
  // time limit bounds the whole message, however the host trickles it.
  std::uint64_t messageDeadlineMs_ = 0;
  // The receive limit set on the socket now, in milliseconds; 0 for none known.
  std::uint32_t receiveLimitMs_ = 0;
  // What the system gave after the bytes held (a close or a failed read) while a wait took
  // the first bytes of a message; the receive that follows reports it.
  const char* heldEnd_ = nullptr;
  // Bytes taken from the host and not yet received: taken_[takenBegin_, takenEnd_). Room
  // for a whole message (with the byte dropped after 1025) and what came behind it.
  std::array<unsigned char, 2 * (kReceiveBufferSize + 1)> taken_{};
  std::size_t takenBegin_ = 0;
  std::size_t takenEnd_ = 0;
};

}  // namespace zepra::hostlink
