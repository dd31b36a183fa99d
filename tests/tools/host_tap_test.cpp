// zepra-host as a tap and as a replayer: the library through the tap to a simulator gets
// what it gets from the simulator itself, the tap's transcript shows both directions, and
// a recorded transcript served back gives the library the same answers again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/running_host.h"
#include "tools/common/settlement_wire.h"
#include "zepra.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

// 43 bytes on the wire: 12 + 1 + 16 + 1 + 12 and the ETX. The transcript check below counts on
// this length.
const char kApprovalRequest[] = "1200TERM0001 4111111111111111 000000012000\x03";
// STX is a literal of its own because a hex escape takes in every hex digit after it, and the text
// goes on with 0200.
const char kFramedRequest[] =
    "\x02"
    "0200TERM0001 5500000000000004 000000012000\x03";
constexpr char kPrefix[] = "1234567890";  // with a count, digits that may pass the Luhn check
constexpr char kSpec[] = "E  SETTLE01";

// The same scenario for every simulator of a test: fresh ones play it alike.
host::HostOptions Scenario(const std::string& folder) {
  // The section numbers count each protocol's connections from 1, so they fit only the order of
  // calls in RunExchanges and a simulator that has served nothing yet. Inbox and outbox are one
  // folder, so the file the first settlement call sends is there for the later two to fetch.
  host::HostOptions options = AllProtocols();
  options.inbox = folder;
  options.outbox = folder;
  options.sections = {
      {Protocol::kApproval, 2, {{"drop-at", "1"}}},      // closed in place of the reply
      {Protocol::kFramed, 1, {{"nak", "1"}}},            // one NAK, then the reply
      {Protocol::kFramed, 2, {{"bad-check", "4"}}},      // "CRC Check ERROR"
      {Protocol::kSettlement, 3, {{"fr09", "0003@2"}}},  // in place of the second block
  };
  return options;
}

// Every exchange's result and what the library wrote.
struct Outcome {
  int result;
  std::string buffer;
  bool operator==(const Outcome&) const = default;
};

// Makes seven connections, one after another, and returns their outcomes in that order: 0 and 1
// approval, 2 and 3 framed, 4 the file sent, 5 and 6 the file fetched. The tests pick outcomes by
// these indexes.
std::vector<Outcome> RunExchanges(int approvalPort, int framedPort, int settlementPort,
                                  const std::string& folder, const std::string& tag) {
  std::vector<Outcome> outcomes;
  for (int i = 0; i < 2; ++i) {
    char reply[2048] = {};
    const int result = DataProcess("127.0.0.1", approvalPort, kApprovalRequest, reply);
    // Takes 600 bytes by count, past any terminating NUL, so stray writes behind the reply show up
    // too. The zeroed buffer makes the untouched bytes equal from run to run.
    outcomes.push_back({result, std::string(reply, 600)});
  }
  for (int i = 0; i < 2; ++i) {
    char reply[2048] = {};
    const int result = wDataProcess("127.0.0.1", framedPort, kFramedRequest, reply);
    outcomes.push_back({result, std::string(reply, 200)});
  }
  std::string file;
  for (int i = 1; i <= 7; ++i) {
    std::string line = "REC" + std::to_string(i) + " 4111111111111111";
    // Pads the 21 characters with spaces to the fixed record length; CR LF comes on top of it. The
    // file has to fill more than one block for the fr09 at 2 to be reached.
    line.resize(kRecordDataLength, ' ');
    file += line + "\r\n";
  }
  const std::string local = folder + "/local-" + tag + ".dat";
  std::ofstream(local, std::ios::binary) << file;
  const std::string fetched = folder + "/fetched-" + tag + ".dat";
  for (int i = 0; i < 3; ++i) {
    char text[512] = {};
    const int result = i == 0 ? EDISendDataProcess("127.0.0.1", settlementPort, kPrefix,
                                                   local.c_str(), kSpec, text)
                              : EDIRecvDataProcess("127.0.0.1", settlementPort, kPrefix,
                                                   fetched.c_str(), kSpec, text);
    // The fetched file is read after the send as well, before any fetch has written it, so a file
    // left from an earlier run would change outcome 4.
    outcomes.push_back({result, std::string(text) + " | " + ReadFile(fetched)});
  }
  return outcomes;
}

// The simulator must already be running, since its actual ports are asked for here.
host::HostOptions TapTo(const RunningHost& simulator, TranscriptFormat format) {
  host::HostOptions tap = AllProtocols();
  for (const Protocol protocol :
       {Protocol::kApproval, Protocol::kFramed, Protocol::kSettlement}) {
    tap.forwards[protocol] = {"127.0.0.1",
                              static_cast<std::uint16_t>(simulator.port(protocol))};
  }
  tap.transcriptFormat = format;
  return tap;
}

TEST(HostTap, TheLibraryThroughTheTapGetsWhatItGetsDirectly) {
  const std::string folder = MakeTemporaryFolder();
  // Each run gets its own folder and its own simulator, so the connection numbers start at 1 again
  // and neither run finds the other's files.
  const std::string direct = folder + "/direct";
  const std::string tapped = folder + "/tapped";
  std::filesystem::create_directory(direct);
  std::filesystem::create_directory(tapped);
  RunningHost first(Scenario(direct));
  const auto expected =
      RunExchanges(first.port(Protocol::kApproval), first.port(Protocol::kFramed),
                   first.port(Protocol::kSettlement), direct, "direct");
  RunningHost second(BehindATap(Scenario(tapped)));
  // Declared after the simulator it relays to, so it is destroyed first.
  RunningHost tap(TapTo(second, TranscriptFormat::kText));
  const auto relayed = RunExchanges(tap.port(Protocol::kApproval), tap.port(Protocol::kFramed),
                                    tap.port(Protocol::kSettlement), tapped, "direct");
  ASSERT_EQ(relayed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(relayed[i], expected[i]) << "exchange " << i;
  }
  // Equal outcomes alone would also pass if both runs failed alike, so the direct run's results
  // are pinned: a reply, the dropped connection, a reply after one NAK, the check error and the
  // file sent.
  EXPECT_EQ(expected[0].result, 1);
  EXPECT_EQ(expected[1].result, 0);
  EXPECT_EQ(expected[2].result, 1);
  const std::string checkError = "CRC Check ERROR";
  EXPECT_EQ(expected[3].buffer.substr(0, checkError.size()), checkError);
  EXPECT_EQ(expected[4].result, 1);
  EXPECT_EQ(ReadFile(tapped + "/SETTLE01.dat"), ReadFile(direct + "/SETTLE01.dat"));

  // The library's last call can return before the tap has logged the end of that connection, so
  // the transcript is read only after all seven.
  ASSERT_TRUE(tap.WaitForConnections(7));
  const std::string log = tap.TranscriptText();
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(log.find("5500000000000004"), std::string::npos);
  // Masking leaves the reported length at that of the bytes relayed.
  EXPECT_NE(log.find("approval#1  library -> host  43 bytes, card data masked"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("relayed to 127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.find("approval#2  the host closed the connection"), std::string::npos) << log;
  EXPECT_NE(log.find("framed#1  host -> library  1 byte"), std::string::npos) << "the ENQ";
  EXPECT_NE(log.find("text: <STX>0200TERM0001 550000******0004 000000012000<ETX>  check "),
            std::string::npos)
      << log;
  // The settlement head stays readable; the records are masked.
  EXPECT_NE(log.find("text: 12345678900000070151FT01E1SETTLE01"), std::string::npos) << log;
  EXPECT_NE(log.find("REC1 411111******1111"), std::string::npos);
}

TEST(HostTap, AHostThatCannotBeReachedIsNamedInTheTranscript) {
  const std::uint16_t closedPort = RefusingLoopbackPort();
  host::HostOptions options;
  options.approvalPort = 0;
  options.forwards[Protocol::kApproval] = {"127.0.0.1", closedPort};
  RunningHost tap(options);
  char reply[2048] = {};
  // The tap takes the library's connection although its target refuses, and the call still has to
  // fail as it would directly.
  EXPECT_EQ(DataProcess("127.0.0.1", tap.port(Protocol::kApproval), kApprovalRequest, reply),
            0);
  EXPECT_EQ(std::string(reply + 44, 4), "XX03") << "refused, as the host refuses it";
  EXPECT_NE(tap.TranscriptText().find(
                "approval tap  the host at 127.0.0.1:" + std::to_string(closedPort) +
                " does not take connections (cannot connect to"),
            std::string::npos)
      << tap.TranscriptText();
}

TEST(HostTap, RelaysConnectionsSideBySide) {
  // Two hosts, each serving one connection at a time, behind one tap.
  RunningHost approvals(AllProtocols());
  // Separate hosts matter: behind a single one, the idle connection would hold up the framed call
  // at the host, whatever the tap did.
  RunningHost frames(AllProtocols());
  host::HostOptions options = AllProtocols();
  options.forwards[Protocol::kApproval] = {
      "127.0.0.1", static_cast<std::uint16_t>(approvals.port(Protocol::kApproval))};
  options.forwards[Protocol::kFramed] = {
      "127.0.0.1", static_cast<std::uint16_t>(frames.port(Protocol::kFramed))};
  RunningHost tap(options);
  // A first connection that stays open and silent does not hold up a second one.
  std::string error;
  TcpConnection idle = TcpConnection::Connect(
      "127.0.0.1", static_cast<std::uint16_t>(tap.port(Protocol::kApproval)), error);
  ASSERT_TRUE(idle.open()) << error;
  char reply[2048] = {};
  // Comes back with 1 only if the tap serves this connection while the idle one is still open.
  EXPECT_EQ(wDataProcess("127.0.0.1", tap.port(Protocol::kFramed), kFramedRequest, reply), 1);
  const std::string replyStart =
      "\x02"
      "0200TERM0001";
  EXPECT_EQ(std::string(reply, replyStart.size()), replyStart);
}

// Runs once for each transcript format, as the replayer has to read both. Masked card numbers are
// the one loss a recording brings, so the outcomes that carry them are compared in part and the
// others whole.
TEST(HostReplay, ARecordedTranscriptServedBackGivesTheSameAnswers) {
  for (const auto format : {TranscriptFormat::kText, TranscriptFormat::kJsonLines}) {
    const std::string folder = MakeTemporaryFolder();
    RunningHost simulator(BehindATap(Scenario(folder)));
    std::string recording;
    std::vector<Outcome> recorded;
    {
      RunningHost tap(TapTo(simulator, format));
      recorded = RunExchanges(tap.port(Protocol::kApproval), tap.port(Protocol::kFramed),
                              tap.port(Protocol::kSettlement), folder, "recorded");
      // The recording must be complete before the replayer loads it.
      ASSERT_TRUE(tap.WaitForConnections(7));
      recording = tap.transcriptPath();
      // No sections are set, so the drop, the NAK and the errors can come only from the recording.
      host::HostOptions replay = AllProtocols();
      replay.replayPath = recording;
      RunningHost replayer(replay);
      // Outcome 4 includes this file as it stood before the first fetch. Left in place, the
      // recorded run's copy would make the replayed outcome 4 differ.
      std::filesystem::remove(folder + "/fetched-recorded.dat");
      const auto replayed =
          RunExchanges(replayer.port(Protocol::kApproval), replayer.port(Protocol::kFramed),
                       replayer.port(Protocol::kSettlement), folder, "recorded");
      ASSERT_EQ(replayed.size(), recorded.size());
      for (std::size_t i = 0; i < recorded.size(); ++i) {
        if (i == 0 || i == 2 || i == 5) {
          // The card numbers of a reply or a record come back masked, the rest as recorded.
          EXPECT_EQ(replayed[i].result, recorded[i].result) << i;
          // Thirteen characters stop short of the card number: in the framed reply they are the
          // STX and the twelve of 0200TERM0001.
          EXPECT_EQ(replayed[i].buffer.substr(0, 13), recorded[i].buffer.substr(0, 13)) << i;
          EXPECT_NE(replayed[i].buffer.find(i == 2 ? "550000******0004" : "411111******1111"),
                    std::string::npos)
              << replayed[i].buffer;
        } else if (i == 6) {
          EXPECT_EQ(replayed[i].result, recorded[i].result);
          // Only the start is compared, since the buffer goes on with the fetched file, where card
          // numbers may have come back masked.
          EXPECT_EQ(replayed[i].buffer.substr(0, 11), recorded[i].buffer.substr(0, 11));
        } else {
          // Outcomes 1, 3 and 4: the dropped connection, the check error and the file sent.
          EXPECT_EQ(replayed[i], recorded[i]) << "exchange " << i;
        }
      }
      ASSERT_TRUE(replayer.WaitForConnections(7));
      const std::string log = replayer.TranscriptText();
      EXPECT_NE(log.find("replaying framed#1"), std::string::npos) << log;
      // Masking changes the body, so the recorded check no longer fits it and the library would
      // reject the frame of outcome 2.
      EXPECT_NE(log.find("was masked: sent with the check of its masked body"),
                std::string::npos);
      // The library sends its card numbers in clear while the recording holds them masked; that
      // alone must not count as a difference.
      EXPECT_EQ(log.find("differs from the recording"), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace zepra::tools::testing
