// Failure reply records: the record kinds chosen by the request, their exact bytes, and
// the caller's bytes beyond them left alone.
#include "exports/failure_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/written_bytes.h"

namespace zepra::exports {
namespace {

using hostlink::FailureCode;

constexpr unsigned char kUntouched = 0xEE;

struct CodeRow {
  FailureCode code;
  const char* replyCode;
  std::string text;  // the exact bytes written
};

const std::vector<CodeRow> kCodes = {
    {FailureCode::kSocketStart, "XX01", "Socket Start Error."},
    {FailureCode::kOpenSocket, "XX03", "Open Socket Error."},
    {FailureCode::kHostSend, "XX04", "Host Send Error."},
    {FailureCode::kReadFromHost, "XX05", "Read From Host Error."},
    {FailureCode::kTimeout, "XX06", std::string("Read From Host Timeout\0", 23)},
    {FailureCode::kAckSend, "XX07", "Host ACK Send Error."},
    {FailureCode::kReadEot, "XX08", "Read EOT From Host Error."},
};

std::vector<unsigned char> Reply(const char* request, FailureCode code) {
  std::vector<unsigned char> buffer(1025, kUntouched);
  MakeFailureReply(request, reinterpret_cast<char*>(buffer.data()), code);
  return buffer;
}

std::string Bytes(const std::vector<unsigned char>& buffer, std::size_t from,
                  std::size_t count) {
  return std::string(reinterpret_cast<const char*>(buffer.data()) + from, count);
}

constexpr char kGuard = static_cast<char>(kUntouched);

// The 42 header bytes of a request, and more that must never be echoed.
const std::string kHeader = "0200000012345601202612220123456789ABCDEFGH";

TEST(FailureReply, RecordsCarryTheEchoTheMarkTheCodeAndTheText) {
  struct Kind {
    char first[3];
    std::size_t codeOffset, textOffset;
  };
  for (const Kind kind : {Kind{"1", 44, 60}, Kind{"2", 44, 60}, Kind{"30", 75, 79}}) {
    const std::string request = kind.first + kHeader.substr(std::strlen(kind.first)) + "TAIL";
    for (const CodeRow& row : kCodes) {
      SCOPED_TRACE(std::string(kind.first) + " " + row.replyCode);
      const auto reply = Reply(request.c_str(), row.code);
      std::string expected(512, '\0');
      expected.replace(0, 42, request.substr(0, 42));
      expected.replace(42, 2, "RS");
      expected.replace(kind.codeOffset, 4, row.replyCode);
      expected.replace(kind.textOffset, row.text.size(), row.text);
      EXPECT_TRUE(
          testing::WrittenThenUntouched(Bytes(reply, 0, reply.size()), expected, kGuard));
    }
  }
}

TEST(FailureReply, OtherRequestsGetTheTextAlone) {
  for (const char* request : {"9000", "31", "3", "", "A1", "03"}) {
    for (const CodeRow& row : kCodes) {
      SCOPED_TRACE(std::string("request \"") + request + "\" " + row.replyCode);
      const auto reply = Reply(request, row.code);
      EXPECT_TRUE(
          testing::WrittenThenUntouched(Bytes(reply, 0, reply.size()), row.text, kGuard));
    }
  }
}

TEST(FailureReply, SendErrorForADigitNineRequestLeavesByteSixteen) {
  const auto reply = Reply("9ABC", FailureCode::kHostSend);
  EXPECT_TRUE(
      testing::WrittenThenUntouched(Bytes(reply, 0, reply.size()), "Host Send Error.", kGuard));
}

TEST(FailureReply, TimeoutTextEndsWithItsZeroByte) {
  const auto reply = Reply(("1" + kHeader.substr(1)).c_str(), FailureCode::kTimeout);
  EXPECT_EQ(Bytes(reply, 60, 22), "Read From Host Timeout");
  EXPECT_EQ(reply[82], 0);
  EXPECT_EQ(Bytes(reply, 48, 12), std::string(12, '\0'));
  EXPECT_EQ(Bytes(reply, 83, 512 - 83), std::string(512 - 83, '\0'));
}

TEST(FailureReply, ShortRequestEchoesOnlyItsOwnBytes) {
  // Exactly as long as the text and its zero byte: a read past it would be caught by
  // the address sanitizer.
  const auto request = std::make_unique<char[]>(4);
  std::memcpy(request.get(), "2AB", 4);
  const auto reply = Reply(request.get(), FailureCode::kReadFromHost);
  EXPECT_EQ(Bytes(reply, 0, 42), std::string("2AB") + std::string(39, '\0'));
  EXPECT_EQ(Bytes(reply, 42, 6), "RSXX05");
}

TEST(FailureReply, HostReplyBeyondTheRecordStays) {
  std::vector<unsigned char> buffer(1025, 'h');
  MakeFailureReply(("2" + kHeader.substr(1)).c_str(), reinterpret_cast<char*>(buffer.data()),
                   FailureCode::kReadEot);
  EXPECT_EQ(Bytes(buffer, 44, 4), "XX08");
  EXPECT_EQ(Bytes(buffer, 512, 288), std::string(288, 'h'));
}

TEST(FailureReply, MissingRequestOrBufferIsSafe) {
  const auto reply = Reply(nullptr, FailureCode::kOpenSocket);
  EXPECT_TRUE(testing::WrittenThenUntouched(Bytes(reply, 0, reply.size()), "Open Socket Error.",
                                            kGuard));
  MakeFailureReply("1", nullptr, FailureCode::kOpenSocket);  // nothing to write into
}

}  // namespace
}  // namespace zepra::exports
