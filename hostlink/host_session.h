// The host socket session shared by every host exchange: socket library, the one session
// socket, sends, the wait for the host and the three receive modes into ReceiveBuffer.
//
// One exchange at a time per process: the state below is process-wide, and every host
// exchange holds HostExchangeMutex for its whole run, so a second one waits for the first.
// Calling order: StartSocketLibrary (on failure stop there), OpenHostSession (on failure
// EndHostSession), sends / waits / receives (a receive only after a ready wait), then
// EndHostSession exactly once.
#pragma once

#include <array>
#include <cstdint>

#include "platform/mutex.h"
#include "platform/socket_api.h"

namespace zepra::hostlink {

inline constexpr int kReceiveBufferSize = 1025;  // a 1024-byte message and one more byte
inline constexpr int kBlockSize = 1024;          // the fixed message of ReceiveBlock

// Control bytes of the host link.
inline constexpr unsigned char kEtx = 0x03;
inline constexpr unsigned char kEot = 0x04;
inline constexpr unsigned char kEnq = 0x05;
inline constexpr unsigned char kAck = 0x06;
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kNak = 0x15;

// Held by each of the four host exchanges from its start to its end.
extern platform::Mutex HostExchangeMutex;

// The session socket; platform::kNoSocket (-1) between exchanges.
extern platform::SocketHandle HostSession;
// Every completed receive: all 1025 bytes cleared, then the message at the start.
extern std::array<unsigned char, kReceiveBufferSize> ReceiveBuffer;
// Bytes of the last completed message in ReceiveBuffer (1 to 1025).
extern std::int32_t ReceiveLength;

// What the session carries, for the trace's masking: approval or framed text (set by
// StartSocketLibrary), or settlement messages (set by a file transfer), masked by field.
enum class SessionMessages { kText, kSettlement };
extern SessionMessages SessionCarries;

// Sets HostSession to -1 and starts the socket library (version 2.0). 1 started, 0 not.
int StartSocketLibrary();

// A new TCP socket in HostSession, connected to hostAddress (dotted IPv4) and the low 16
// bits of hostPort, with a second attempt at once when the first fails. 1 connected; 0
// when no socket was made or both attempts failed (the socket is then closed).
int OpenHostSession(const char* hostAddress, int hostPort);

// One send call of the text's bytes before its zero byte. 1 when all were accepted;
// otherwise (an empty text included, which is not sent) the socket is closed and 0.
int SendText(platform::SocketHandle socket, const char* text);
// One send call of `count` bytes. 1 when all were accepted; otherwise closed and 0.
int SendBlock(platform::SocketHandle socket, const void* bytes, int count);

// Waits up to `seconds` for HostSession to become readable: true ready, false on a
// time-out, an error, or a socket that is already closed. The time limit, counted from the
// start of this wait, also bounds the whole message that the next receive takes in.
bool WaitForHost(int seconds);

// The receives take what is queued, a few reads per message. 1 with the message published
// in ReceiveBuffer and ReceiveLength; 0 with the socket closed and ReceiveBuffer left as it
// was, when a read fails, the peer closes the connection, or the message is not whole when
// the time limit of the WaitForHost before the receive has passed. A read that was
// interrupted or would block is tried again after 500 ms, within the same time limit.
//
// ReceiveReply ends at ETX, EOT, LF or CR; ReceiveFrame at EOT, ENQ, ACK, LF or NAK, or
// two bytes after an ETX. Both take at most 1025 bytes: after 1025 bytes without an end,
// one more byte is taken and dropped. Bytes behind the end stay queued for the next
// receive. ReceiveBlock takes exactly 1024 bytes.
int ReceiveReply(platform::SocketHandle socket);
int ReceiveFrame(platform::SocketHandle socket);
int ReceiveBlock(platform::SocketHandle socket);

// Closes HostSession unless it is closed already, sets it to -1, stops the socket library.
void EndHostSession();

}  // namespace zepra::hostlink
