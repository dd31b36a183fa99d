// DataProcess and wDataProcess called through the built library (ZEPRA.dll under Wine,
// libzepra.so natively) as an application calls them, against loopback hosts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/loaded_library.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/written_bytes.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

using Exchange = int ZEPRA_CALL(const char*, int, const char*, char*);

// Fill byte for the reply buffer; no expected reply or error text here may end in it, or an
// overrun by that byte would go unseen.
constexpr char kUntouched = 'u';

class HostLinkLibrary : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test looks up a function in a
  // library that did not load.
  void SetUp() override { ASSERT_TRUE(library.loaded()) << LoadedLibrary::file(); }
  int Call(const char* name, int port, const std::string& request) {
    auto* exchange = library.Get<Exchange>(name);
    EXPECT_NE(exchange, nullptr) << name;
    // The expectation above does not stop a function that returns a value, so this return prevents
    // the null call; -1 matches neither result the tests expect, 1 or 0.
    if (exchange == nullptr) return -1;
    // Refilled on each call, so bytes from an earlier reply cannot pass for new ones.
    reply.assign(1100, kUntouched);
    return exchange(LoopbackPeer::kAddress, port, request.c_str(), reply.data());
  }
  LoadedLibrary library;
  std::string reply;
};

TEST_F(HostLinkLibrary, DataProcessCompletesAnApproval) {
  const std::string request = "1200 approval request";
  LoopbackPeer host({peer::Expect(static_cast<int>(request.size())),
                     peer::Send("OK 00\x03\x04"), peer::Expect(1), peer::ExpectClosed()});
  EXPECT_EQ(Call("DataProcess", host.port(), request), 1);
  // Of the seven bytes sent, the buffer holds six: the text and 0x03, but not the closing 0x04.
  EXPECT_TRUE(testing::WrittenThenUntouched(reply, "OK 00\x03", kUntouched));
  // Fatal, so the received messages are compared only after the host's script has completed.
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received, (std::vector<std::string>{request, "\x06"}));
}

TEST_F(HostLinkLibrary, DataProcessReportsAHostThatHangsUp) {
  const std::string request = "9 text-only request";
  LoopbackPeer host({peer::Expect(static_cast<int>(request.size())), peer::Close()});
  EXPECT_EQ(Call("DataProcess", host.port(), request), 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(reply, "Read From Host Error.", kUntouched));
  EXPECT_TRUE(host.Finish());
}

TEST_F(HostLinkLibrary, WDataProcessCompletesAFramedExchange) {
  // Request "123456789": its check covers "23456789", 0x2EE2. Reply body "REPLY 01 OK"
  // and ETX: check 0xBF4B.
  const std::string replyFrame = "\x02REPLY 01 OK\x03\xBF\x4B";
  // The host speaks first with 0x05; the 11 bytes it then expects are nine of request and two of
  // check.
  LoopbackPeer host({peer::Send("\x05"), peer::Expect(11), peer::Send(replyFrame),
                     peer::Expect(1), peer::ExpectClosed()});
  EXPECT_EQ(Call("wDataProcess", host.port(), "123456789"), 1);
  // Unlike the approval, the whole 15-byte frame is delivered, with its leading 0x02 and both
  // check bytes.
  EXPECT_TRUE(testing::WrittenThenUntouched(reply, replyFrame, kUntouched));
  ASSERT_TRUE(host.Finish());
  EXPECT_EQ(host.received, (std::vector<std::string>{"123456789\x2E\xE2", "\x06"}));
}

TEST_F(HostLinkLibrary, WDataProcessReportsAMissingEnq) {
  // The first byte is 'H' instead of 0x05, so the exchange must end before any request is sent.
  LoopbackPeer host({peer::Send("HELLO\n"), peer::ExpectClosed()});
  EXPECT_EQ(Call("wDataProcess", host.port(), "123456789"), 0);
  EXPECT_TRUE(testing::WrittenThenUntouched(reply, "WAIT ENQ ERROR", kUntouched));
  EXPECT_TRUE(host.Finish());
}

}  // namespace
}  // namespace zepra::testing
