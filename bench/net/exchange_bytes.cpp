// The bytes of the benchmark's host conversations.
#include "bench/net/exchange_bytes.h"

#include <cstdlib>

#include "bench/common/bytewise_crc.h"
#include "tests/support/settlement_data.h"
#include "tools/common/framed_wire.h"

namespace zepra::bench {
namespace {

// `head` padded with printable filler to `length` bytes, the last of them `last`.
std::string Padded(std::string head, std::size_t length, char last) {
  while (head.size() < length - 1) head += static_cast<char>('0' + head.size() % 10);
  head += last;
  return head;
}

std::string CheckBytes(std::string_view covered) {
  const std::uint16_t check =
      BytewiseCrc16(reinterpret_cast<const unsigned char*>(covered.data()), covered.size());
  return {static_cast<char>(check >> 8), static_cast<char>(check & 0xFF)};
}

// A reply frame of 300 bytes whose check bytes end no frame early: the filler's first
// character moves until the check comes out clear of the ending bytes.
std::string MakeReplyFrame() {
  for (char variant = 'A'; variant <= 'Z'; ++variant) {
    std::string body = Padded(std::string("0210BENCH-TERM01 RS0000 APPROVED ") + variant, 297,
                              kEtx);  // STX, 296 bytes and ETX, then the check
    const std::string check = CheckBytes(body);
    if (!tools::EndsFrameReceive(check[0]) && !tools::EndsFrameReceive(check[1])) {
      return kStx + body + check;
    }
  }
  std::abort();  // 26 variants always give one; a failure here is a broken build
}

}  // namespace

const std::string& ApprovalRequest() {
  static const std::string request =
      Padded(std::string(1, kStx) + "1200BENCH-TERM01 000000012000 ", 150, kEtx);
  return request;
}

const std::string& ApprovalReply() {
  static const std::string reply =
      Padded(std::string(1, kStx) + "1210BENCH-TERM01 RS0000 12345678 APPROVED ", 300, kEtx);
  return reply;
}

const std::string& FramedRequestText() {
  static const std::string text =
      Padded(std::string(1, kStx) + "0200BENCH-TERM01 000000012000 ", 150, kEtx);
  return text;
}

const std::string& FramedRequestFrame() {
  static const std::string frame =
      FramedRequestText() + CheckBytes(std::string_view(FramedRequestText()).substr(1));
  return frame;
}

const std::string& FramedReplyFrame() {
  static const std::string frame = MakeReplyFrame();
  return frame;
}

bool FrameCheckMatches(std::string_view frame) {
  if (frame.size() < 3) return false;
  return CheckBytes(frame.substr(1, frame.size() - 3)) == frame.substr(frame.size() - 2);
}

std::string ClientMessage(std::string_view code, long count) {
  std::string message = tools::SettlementMessage(kHeaderPrefix, count, code);
  if (code == "FT01" || code == "FR01") {
    message[tools::kTransferKindOffset] = kTransferSpec[0];
    message[tools::kTransferKindOffset + 1] = '1';
    message.replace(tools::kFileNameOffset, tools::kFileNameWidth, kTransferSpec + 3);
  }
  return message;
}

std::string HostMessage(std::string_view code) { return tools::SettlementMessage(code); }

std::string SettlementFileBytes(int records) { return testing::SettlementFile(records); }

std::string HostDataBlock(int firstRecord, int count) {
  std::string message = HostMessage("FR12");
  tools::PutBlockCount(message, count);
  tools::PutRecords(message, testing::BlockText(firstRecord, count));
  return message;
}

}  // namespace zepra::bench
