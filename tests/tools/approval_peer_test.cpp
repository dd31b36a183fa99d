// The host simulator's approval exchange, driven byte by byte: reply, ACK, EOT, and faults.
#include <gtest/gtest.h>

#include "tests/tools/running_host.h"
#include "tools/common/approval_wire.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

// The literal is split after the STX because a hex escape takes in all the hex digits that follow
// it, and 1200 would become part of it.
const std::string kRequest =
    "\x02"
    "1200TERM0001 4111111111111111 12000\x03";
// STX, the fields up to the text, the eight bytes of either text, ETX.
constexpr std::size_t kDerivedReplyLength = kReplyTextOffset + kApprovedText.size() + 1;
// "RS", the reply code and the approval number.
constexpr std::size_t kMarkToText = kReplyTextOffset - kReplyMarkOffset;

// Turns settings written as "name value" into host options. A bad setting is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value.
host::HostOptions ApprovalWith(const std::vector<std::string>& settings) {
  host::HostOptions options;
  // Port 0 lets the system choose a free one; the tests ask the running host for it.
  options.approvalPort = 0;
  std::string error;
  for (const auto& setting : settings) {
    // Splits at the first space: "drop-at 2" gives the name "drop-at" and the value "2", while
    // "decline" has no space and gets an empty value.
    const auto space = setting.find(' ');
    EXPECT_TRUE(host::ApplySetting(options.base, setting.substr(0, space),
                                   space == std::string::npos ? "" : setting.substr(space + 1),
                                   error))
        << error;
  }
  return options;
}

TEST(ApprovalPeer, DerivedReplyThenEotAndAMaskedTranscript) {
  RunningHost host(ApprovalWith({}));
  {
    TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kApproval));
    ASSERT_TRUE(client.open());
    client.Write(kRequest);
    const auto reply = ReceiveExactly(client, kDerivedReplyLength);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->front(), '\x02');
    // The request has 37 bytes, so 35 are left.
    const std::string fields = kRequest.substr(1, kRequest.size() - 2);  // no STX, no ETX
    EXPECT_EQ(reply->substr(1, kEchoedHeaderLength),
              fields + std::string(kEchoedHeaderLength - fields.size(), ' '))
        << "the header echo: the request after its STX, ETX as a space, padded";
    EXPECT_EQ(reply->substr(kReplyMarkOffset, kMarkToText), "RS000000000001");
    EXPECT_EQ(reply->substr(kReplyTextOffset, kApprovedText.size()), kApprovedText);
    EXPECT_EQ(reply->back(), '\x03');
    // ACK (0x06), which the host answers with EOT (0x04).
    client.Write("\x06");
    EXPECT_EQ(ReceiveExactly(client, 1), std::string("\x04"));
    // The passing case waits out the full 200 ms.
    EXPECT_FALSE(client.WaitForClose(200)) << "the host leaves the close to the library";
  }
  {
    TcpConnection client = TcpConnection::ConnectToLoopback(
        host.port(Protocol::kApproval));  // the next approval's number
    client.Write(kRequest);
    const auto reply = ReceiveExactly(client, kDerivedReplyLength);
    ASSERT_TRUE(reply);
    // The number has moved on from 1 to 2 over a new connection, so the host keeps it, not the
    // connection. This client leaves without an ACK.
    EXPECT_EQ(reply->substr(kReplyMarkOffset, kMarkToText), "RS000000000002");
  }
  ASSERT_TRUE(host.WaitForConnections(1));
  const std::string transcript = host.TranscriptText();
  EXPECT_EQ(transcript.find("4111111111111111"), std::string::npos);
  // Six digits, six stars and four digits stand for the 16 of the card. Finding this form also
  // keeps an empty transcript from passing the check before it.
  EXPECT_NE(transcript.find("411111******1111"), std::string::npos);
  EXPECT_NE(transcript.find("정상승인<ETX>"), std::string::npos) << "Korean shown as UTF-8";
}

TEST(ApprovalPeer, FaultsOfTheScenario) {
  {
    // Each block starts a host of its own, as the settings are given at construction. The client
    // is declared after the host and so closes before the host goes.
    RunningHost host(ApprovalWith({"decline", "no-eot"}));
    TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kApproval));
    client.Write(kRequest);
    const auto reply = ReceiveExactly(client, kDerivedReplyLength);
    ASSERT_TRUE(reply);
    // A declined request carries 7001 and then zeros, with no running number.
    EXPECT_EQ(reply->substr(kReplyMarkOffset, kMarkToText), "RS700100000000");
    EXPECT_EQ(reply->substr(kReplyTextOffset, kDeclinedText.size()), kDeclinedText);
    client.Write("\x06");
    EXPECT_EQ(ReceiveExactly(client, 1, 300), std::nullopt) << "no EOT";
  }
  {
    RunningHost host(ApprovalWith({"drop-at 2"}));  // the EOT is the host's second message
    TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kApproval));
    client.Write(kRequest);
    // The first message must still come whole; the drop is due at the second.
    EXPECT_TRUE(ReceiveExactly(client, kDerivedReplyLength));
    client.Write("\x06");
    EXPECT_TRUE(client.WaitForClose(5000)) << "dropped in place of the EOT";
    EXPECT_TRUE(host.WaitForConnections(1));
    // Shows that the close came from the setting and not from some other end of the connection.
    EXPECT_NE(host.TranscriptText().find("dropping the connection in place of message 2"),
              std::string::npos);
  }
  {
    RunningHost host(ApprovalWith({"reply <STX>FIXED<ETX>"}));
    TcpConnection client = TcpConnection::ConnectToLoopback(host.port(Protocol::kApproval));
    client.Write(kRequest);
    // Split for the same reason as kRequest: F is a hex digit, so the escape would swallow it. The
    // whole reply is 7 bytes, with the tags of the setting turned into control bytes.
    const std::string fixed =
        "\x02"
        "FIXED\x03";
    EXPECT_EQ(ReceiveExactly(client, fixed.size()), fixed);
  }
}

}  // namespace
}  // namespace zepra::tools::testing
