// The benchmark's loopback host.
#include "bench/net/loopback_host.h"

#include <algorithm>
#include <chrono>

#include "bench/net/exchange_bytes.h"

namespace zepra::bench {
namespace {

using tools::ReadStatus;
using tools::TcpConnection;

constexpr int kAcceptSliceMs = 100;  // how soon a stopping host notices
constexpr int kReadLimitMs = 10000;  // a client silent this long has failed

// Reads more bytes into `bytes` within the read limit; false when none came or it closed.
bool ReadMore(TcpConnection& connection, std::string& bytes) {
  // A single read may bring only part of a message, so callers loop, relying on new bytes being
  // added after those already held.
  return connection.ReadSome(bytes, 4096, kReadLimitMs) == ReadStatus::kByte;
}

// Exactly `count` bytes into `bytes` (the client sends nothing unasked, so nothing more
// comes with them).
bool Take(TcpConnection& connection, std::size_t count, std::string& bytes) {
  bytes.clear();
  while (bytes.size() < count) {
    if (!ReadMore(connection, bytes)) return false;
  }
  // A read can bring more than was asked for, so the loop may overshoot; surplus bytes make this
  // false and expose a client that sent too much.
  return bytes.size() == count;
}

// The client closes its end, sending nothing more.
bool ClosedByClient(TcpConnection& connection) {
  // Only a close counts: a further byte or a silence up to the read limit gives false.
  unsigned char byte;
  return connection.ReadByte(byte, kReadLimitMs) == ReadStatus::kClosed;
}

bool Send(TcpConnection& connection, const std::string& bytes) {
  return connection.SendOnce(bytes);
}

}  // namespace

// The receive blocks are built before the thread starts, so no conversation waits for them and the
// thread finds the list complete. The last block takes whatever records remain.
LoopbackHost::LoopbackHost(Conversation conversation, int records)
    : conversation_(conversation), records_(records) {
  if (conversation_ == Conversation::kSettlementReceive) {
    for (int first = 0; first < records_; first += kRecordsPerBlock) {
      dataBlocks_.push_back(HostDataBlock(first, std::min(kRecordsPerBlock, records_ - first)));
    }
  }
  std::string error;
  listener_ = tools::TcpListener::OnLoopback(error);
  // Without a listener no thread is started, and port_ is not set from one.
  if (!listener_) return;
  port_ = listener_->port();
  thread_ = std::thread([this] { Run(); });
}

LoopbackHost::~LoopbackHost() {
  // The flag must be set before the join, or Run would never leave its loop. An idle host ends
  // within about one accept slice, but a conversation in progress is finished first. The join
  // keeps the thread from outliving the members it uses.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

// Waits until the finished conversations, good and broken, reach the expected number, for at most
// 20 seconds (twice the read limit). An empty string means that all went well.
std::string LoopbackHost::Check(long expected) {
  // The last conversation may still be ending (the host reads the client's close).
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kReadLimitMs);
  while (served_ + broken_ < expected && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A recorded problem is reported ahead of a wrong count, since it names the step that failed.
  if (!firstProblem().empty()) return firstProblem();
  if (served_ + broken_ < expected) return "fewer conversations came than calls were made";
  if (served_ + broken_ > expected) return "more conversations came than calls were made";
  return {};
}

std::string LoopbackHost::firstProblem() {
  const std::lock_guard<std::mutex> lock(problemMutex_);
  return problem_;
}

// Keeps only the first problem, as later ones may just follow from it. It always returns false, so
// a serving method can record the problem and end in one statement.
bool LoopbackHost::Fail(const std::string& problem) {
  const std::lock_guard<std::mutex> lock(problemMutex_);
  if (problem_.empty()) problem_ = problem;
  return false;
}

// Serves one connection at a time on the host's thread. A broken conversation is counted and the
// loop goes on to the next client.
void LoopbackHost::Run() {
  while (!stopping_) {
    TcpConnection connection = listener_->AcceptWithin(kAcceptSliceMs);
    // No client came within the slice, so control goes back to the stop flag.
    if (!connection.open()) continue;
    connection.SendWithoutDelay();
    const bool whole = Serve(connection);
    connection.Close();
    // Counted only after the close, so once Check sees the expected total, those conversations are
    // completely over.
    ++(whole ? served_ : broken_);
  }
}

bool LoopbackHost::Serve(TcpConnection& connection) {
  switch (conversation_) {
    case Conversation::kApproval:
      return ServeApproval(connection);
    case Conversation::kFramed:
      return ServeFramed(connection);
    case Conversation::kSettlementSend:
      return TakeFile(connection);
    case Conversation::kSettlementReceive:
      return ServeFile(connection);
  }
  return false;
}

bool LoopbackHost::ServeApproval(TcpConnection& connection) {
  std::string request;
  // The ETX may arrive in a later read than the start of the request, so the whole text gathered
  // so far is searched each time.
  while (request.find(kEtx) == std::string::npos) {
    if (!ReadMore(connection, request)) return Fail("approval: the request did not come");
  }
  // The comparison covers all bytes received, so anything that came after the ETX fails it too.
  if (request != ApprovalRequest()) return Fail("approval: the request differs");
  std::string answer;
  // The conditions run left to right: the reply goes out, one byte is awaited, and answer[0] is
  // looked at only once Take has filled it.
  if (!Send(connection, ApprovalReply()) || !Take(connection, 1, answer) || answer[0] != kAck)
    return Fail("approval: no ACK after the reply");
  if (!Send(connection, std::string(1, kEot)) || !ClosedByClient(connection))
    return Fail("approval: the client did not close after the EOT");
  return true;
}

bool LoopbackHost::ServeFramed(TcpConnection& connection) {
  // In this conversation the host speaks first: the ENQ goes out before any byte of the frame is
  // awaited.
  if (!Send(connection, std::string(1, kEnq))) return Fail("framed: ENQ not sent");
  std::string frame;
  for (;;) {
    const std::size_t etx = frame.find(kEtx);
    // The frame ends two check bytes after the ETX. In the expected request the ETX is at index
    // 149, so 152 bytes are needed; stopping at the ETX could miss the check bytes.
    if (etx != std::string::npos && frame.size() >= etx + 3) break;
    if (!ReadMore(connection, frame)) return Fail("framed: the frame did not come");
  }
  if (frame != FramedRequestFrame()) return Fail("framed: the frame differs");
  std::string answer;
  if (!Send(connection, FramedReplyFrame()) || !Take(connection, 1, answer) ||
      answer[0] != kAck)
    return Fail("framed: no ACK after the reply frame");
  if (!ClosedByClient(connection)) return Fail("framed: the client did not close");
  return true;
}

// The host drives the transfer: after FT01 each FT12 calls for the next message, which is an FT02
// per data block and then FT03, and FT13 ends it. The codes and counts are checked, not the
// records themselves.
bool LoopbackHost::TakeFile(TcpConnection& connection) {
  std::string message;
  if (!Take(connection, kSettlementMessageSize, message) || CodeOf(message) != "FT01" ||
      CountOf(message) != records_)
    return Fail("send: no FT01 with the file's record count");
  const int blocks = DataBlocksFor(records_);
  for (int block = 0; block < blocks; ++block) {
    // FT02 must carry the number of records sent before its block: 0 for the first,
    // kRecordsPerBlock for the second, twice that for the third.
    const long before = static_cast<long>(block) * kRecordsPerBlock;
    if (!Send(connection, HostMessage("FT12")) ||
        !Take(connection, kSettlementMessageSize, message) || CodeOf(message) != "FT02" ||
        CountOf(message) != before)
      return Fail("send: FT02 " + std::to_string(block + 1) + " missing or miscounted");
  }
  // One more FT12 follows the last block; this time the client must answer with FT03 and the full
  // total.
  if (!Send(connection, HostMessage("FT12")) ||
      !Take(connection, kSettlementMessageSize, message) || CodeOf(message) != "FT03" ||
      CountOf(message) != records_)
    return Fail("send: no FT03 with the record count");
  if (!Send(connection, HostMessage("FT13")) || !ClosedByClient(connection))
    return Fail("send: the client did not close after FT13");
  return true;
}

bool LoopbackHost::ServeFile(TcpConnection& connection) {
  std::string message;
  if (!Take(connection, kSettlementMessageSize, message) || CodeOf(message) != "FR01")
    return Fail("receive: no FR01");
  long received = 0;
  for (const std::string& block : dataBlocks_) {
    // Here the count includes the block being sent, unlike FT02 in TakeFile. For two full blocks
    // and 3 more records, the FR02 counts must be one block, two blocks, and two blocks plus 3.
    received += std::min(kRecordsPerBlock, records_ - static_cast<int>(received));
    if (!Send(connection, block) || !Take(connection, kSettlementMessageSize, message) ||
        CodeOf(message) != "FR02" || CountOf(message) != received)
      return Fail("receive: FR02 missing or miscounted after " + std::to_string(received));
  }
  // FR13 tells the client that no more blocks follow, and its FR03 must confirm the total. The
  // client then closes without a further message from the host.
  if (!Send(connection, HostMessage("FR13")) ||
      !Take(connection, kSettlementMessageSize, message) || CodeOf(message) != "FR03" ||
      CountOf(message) != records_)
    return Fail("receive: no FR03 with the record count");
  if (!ClosedByClient(connection)) return Fail("receive: the client did not close");
  return true;
}

}  // namespace zepra::bench
