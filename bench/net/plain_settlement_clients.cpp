// The plain reference clients of the settlement file transfers (POSIX files).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/net/exchange_bytes.h"
#include "bench/net/plain_clients.h"
#include "tools/common/tcp.h"

namespace zepra::bench {
namespace {

// Moves a settlement file over one connection in lockstep: each data block is answered before the
// next one follows. Records end in CR LF in the file and in LF in a block, so the sender drops the
// CR and the receiver puts it back. The two public functions own the descriptor and the socket and
// close both on every path after opening; the helpers only borrow them and return false at the
// first failure.
constexpr int kFileLine = static_cast<int>(tools::kFileLineLength);        // and CR LF
constexpr int kBlockRecord = static_cast<int>(tools::kBlockRecordLength);  // and LF
constexpr int kRecordData = static_cast<int>(tools::kRecordDataLength);
constexpr int kRecordArea = static_cast<int>(tools::kRecordAreaOffset);

using tools::TcpConnection;

// The next whole message, in as many receive calls as it takes (a plain client's loop).
bool ReceiveMessage(TcpConnection& socket, std::string& message) {
  // The string's size says how many bytes to wait for, so callers must size it beforehand; its old
  // contents are overwritten. A closed connection or an error before the last byte is a failure.
  std::size_t done = 0;
  while (done < message.size()) {
    const long got = socket.ReceiveOnce(message.data() + done, message.size() - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool Answered(TcpConnection& socket, std::string& message, const char* code) {
  return ReceiveMessage(socket, message) && CodeOf(message) == code;
}

bool SendMessage(TcpConnection& socket, const std::string& message) {
  return socket.SendOnce(message);
}

// The FT02 of the `count` records from `first` on, read from the file in one pread.
bool BuildDataBlock(int file, int first, int count, std::string& message) {
  message = ClientMessage("FT02", first);
  tools::PutBlockCount(message, count);
  char lines[kRecordsPerBlock * kFileLine];
  const auto bytes = static_cast<ssize_t>(count) * kFileLine;
  // The offset is given explicitly, so the file position plays no part. A short read is a failure,
  // and a block of no records skips the read.
  if (count > 0 && ::pread(file, lines, static_cast<std::size_t>(bytes),
                           static_cast<off_t>(first) * kFileLine) != bytes)
    return false;
  for (int i = 0; i < count; ++i) {
    // Only the record's data is copied, without its CR LF. The replacement is as long as what it
    // replaces, so the message keeps its size and later offsets stay valid.
    message.replace(kRecordArea + i * kBlockRecord, kRecordData, lines + i * kFileLine,
                    kRecordData);
    message[kRecordArea + i * kBlockRecord + kRecordData] = '\n';
  }
  return true;
}

bool SendFile(TcpConnection& socket, int file) {
  struct stat status {};
  if (::fstat(file, &status) != 0) return false;
  // Whole lines only: the division leaves out an incomplete last line.
  const int records = static_cast<int>(status.st_size / kFileLine);
  std::string answer(kSettlementMessageSize, ' ');
  std::string block;
  if (!SendMessage(socket, ClientMessage("FT01", records)) || !Answered(socket, answer, "FT12"))
    return false;
  for (int b = 0, blocks = DataBlocksFor(records); b < blocks; ++b) {
    const int first = b * kRecordsPerBlock;
    // With 14 records and six to a block, the block at 12 takes 2. A block starting past the last
    // record gets 0 instead of a negative count.
    const int count = std::clamp(records - first, 0, kRecordsPerBlock);
    if (!BuildDataBlock(file, first, count, block) || !SendMessage(socket, block) ||
        !Answered(socket, answer, "FT12"))
      return false;
  }
  return SendMessage(socket, ClientMessage("FT03", records)) &&
         Answered(socket, answer, "FT13");
}

// The records of an FR12 as file lines: each LF becomes CR LF, up to the first NUL.
std::size_t FileBytesOf(const std::string& message, int count, char* out) {
  // The count comes from the message, so it is capped at a full block before it sets the end of
  // the loop.
  const std::size_t area =
      static_cast<std::size_t>(std::min(count, kRecordsPerBlock)) * kBlockRecord;
  std::size_t written = 0;
  for (std::size_t i = kRecordArea; i < kRecordArea + area && message[i] != '\0'; ++i) {
    if (message[i] == '\n') out[written++] = '\r';
    out[written++] = message[i];
  }
  return written;
}

bool ReceiveFile(TcpConnection& socket, int file) {
  std::string message(kSettlementMessageSize, ' ');
  // If every byte were an LF, each would become two, so twice the message size is always enough.
  char lines[2 * kSettlementMessageSize];
  long received = 0;
  if (!SendMessage(socket, ClientMessage("FR01", 0))) return false;
  for (;;) {
    if (!ReceiveMessage(socket, message)) return false;
    // FR13 ends the blocks and carries no records to write; a code other than FR13 or FR12 breaks
    // off the transfer.
    if (CodeOf(message) == "FR13") break;
    if (CodeOf(message) != "FR12") return false;
    const int count =
        std::atoi(message.substr(tools::kBlockCountOffset, tools::kBlockCountWidth).c_str());
    const std::size_t bytes = FileBytesOf(message, count, lines);
    // The records are written before FR02 acknowledges them, and a partial write is a failure.
    if (::write(file, lines, bytes) != static_cast<ssize_t>(bytes)) return false;
    received += count;
    // FR02 carries the running total, not the block's own count: after two blocks of six it says
    // 12.
    if (!SendMessage(socket, ClientMessage("FR02", received))) return false;
  }
  return SendMessage(socket, ClientMessage("FR03", received));
}

}  // namespace

bool PlainSettlementSend(int port, const char* path) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  TcpConnection socket = TcpConnection::ConnectToLoopback(port);
  const bool whole = socket.open() && SendFile(socket, file);
  socket.Close();
  ::close(file);
  return whole;
}

// The file is opened for appending and keeps what it already held, so a caller who wants just this
// transfer must remove it first.
bool PlainSettlementReceive(int port, const char* path) {
  const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) return false;
  TcpConnection socket = TcpConnection::ConnectToLoopback(port);
  const bool whole = socket.open() && ReceiveFile(socket, file);
  socket.Close();
  // The fsync comes after the connection is closed but within the call, so it counts in the
  // caller's time. It runs after a failed transfer too, and its own failure makes the call fail.
  const bool kept = ::fsync(file) == 0;
  ::close(file);
  return whole && kept;
}

}  // namespace zepra::bench
