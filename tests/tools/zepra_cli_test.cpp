// The zepra command end to end: the built program, over the shared library, against the
// host simulator; the outcome of every kind of failure as its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/tools/running_host.h"
#include "tests/tools/running_terminal.h"
#include "tools/common/json.h"

namespace zepra::tools::testing {
namespace {

using host::Protocol;

// Drives the built command through a shell and judges it by its exit status, standard output and
// standard error, which are gathered into one value per run. Tests that need a peer start a
// simulated host or terminal in the test process first and pass its port or device path to the
// command. Scripted faults are tied to a connection's number within its protocol, so the order of
// runs against one host decides which run meets which fault. Status 0 stands for a completed run,
// 1 for a failure before anything took effect or a failed check, 2 for an unknown outcome, 64 for
// misuse, and -1 for a command that could not start or did not exit normally.
struct CommandRun {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs under timeout(1), so a command that hangs is stopped rather than waited for.
CommandRun Zepra(const std::string& arguments) {
  // A folder for each run keeps one run's error text apart from another's. Both return paths must
  // remove it.
  const std::string folder = MakeTemporaryFolder();
  const std::string errors = folder + "/stderr";
  // The arguments go through the shell unescaped, so callers put single quotes around spaces,
  // backslashes and marks such as <ETX>, which the shell would otherwise take for redirections.
  // popen carries standard output alone, hence the file for standard error.
  const std::string command = "timeout --kill-after=5 60 " + std::string(ZEPRA_CLI_PATH) + " " +
                              arguments + " 2>" + errors;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::filesystem::remove_all(folder);
    return {-1, "", "cannot start " + command};
  }
  std::string output;
  char chunk[1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // Called after the read loop has met the end of output, so the command is not cut off while
  // still writing. The result is a wait status and has to be unpacked before it can be compared
  // with an exit code.
  const int status = pclose(pipe);
  // Read only once pclose has waited for the command, when its error text is whole, and before the
  // folder holding it goes.
  const std::string error = ReadFile(errors);
  std::filesystem::remove_all(folder);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, error};
}

// The two verdicts a caller acts on: this one goes with exit status 1 after a failed exchange,
// kUnknown with status 2, where a blind retry could make the host process a request twice.
constexpr char kNotSent[] = "not sent: safe to retry";
constexpr char kUnknown[] =
    "outcome unknown: the request was sent and no complete reply came back";

TEST(ZepraCommand, ComputationsAndMisuse) {
  // The hex spells the ASCII digits 123456789, the customary check input for CRC algorithms, for
  // which CRC-16/XMODEM gives 31C3.
  const CommandRun crc = Zepra("crc 313233343536373839");
  EXPECT_EQ(crc.status, 0);
  EXPECT_TRUE(Contains(crc.out, "CRC-16/XMODEM: 31C3")) << crc.out;
  EXPECT_EQ(Zepra("crc --verify 31C3 313233343536373839").status, 0);
  // C331 is the right check with its two bytes swapped, so a comparison that ignored byte order
  // would wrongly pass here.
  const CommandRun mismatch = Zepra("crc --verify C331 313233343536373839");
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_TRUE(Contains(mismatch.err, "MISMATCH"));

  // The doubled backslashes leave \x02 and \x03 as typed text for the command to convert. Skipping
  // the first byte, 31 ^ 32 ^ 33 ^ 03 = 33 in hex; counting the 02 as well would give 31.
  const CommandRun lrc = Zepra("lrc '\\x02123\\x03'");
  EXPECT_TRUE(Contains(lrc.out, "LRC (XOR of the bytes after the first): 33")) << lrc.out;

  const CommandRun hangul = Zepra("hangul '가A'");
  EXPECT_EQ(hangul.status, 0);
  EXPECT_TRUE(Contains(hangul.out, "886141  가A")) << hangul.out;
  // The same syllable has two codes: 8861 in Johab, as printed above, and B0A1 in the KS X 1001
  // encoding that this direction prints. The ASCII letter stays 41 in both.
  const CommandRun back = Zepra("hangul --from-johab 886141");
  EXPECT_TRUE(Contains(back.out, "B0A141  가A")) << back.out;

  // Sixteen digits of card number, the separator, expiry 2512, service code 101, then
  // discretionary data.
  const std::string track = "4111111111111111=2512101123456789";
  const CommandRun scrambled = Zepra("card scramble --key 7 " + track);
  ASSERT_EQ(scrambled.status, 0) << scrambled.err;
  // Takes the 40 characters after the first ": " as the scrambled text and feeds them back below.
  // The ASSERT before it stops the test when there is no such output to cut from.
  const std::string text = scrambled.out.substr(scrambled.out.find(": ") + 2, 40);
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos);
  // What cryptCard carries in clear (service code, discretionary data) is never printed.
  EXPECT_FALSE(Contains(scrambled.out, "101123456789")) << scrambled.out;
  // Only the first 21 characters are expected back: 16 digits, the separator and the 4 of the
  // expiry. Key 7 has to match the one used to scramble.
  const CommandRun clear = Zepra("card unscramble --key 7 --show-card-data '" + text + "'");
  EXPECT_TRUE(Contains(clear.out, "unscrambled: " + track.substr(0, 21))) << clear.out;
  const CommandRun masked = Zepra("card unscramble --key 7 '" + text + "'");
  EXPECT_FALSE(Contains(masked.out, "4111111111111111")) << masked.out;
  const CommandRun refused = Zepra("card scramble 4111G11111111111=2512");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "cryptCard -4: a character that cannot be scrambled"))
      << refused.err;

  struct Misuse {
    const char* arguments;
    const char* error;
  };
  // Every row has to end in status 64, apart from the 1 and 2 of a failed run, with an error that
  // names the offending word or rule. Bounds are tried just outside, as key 100 against 0 to 99,
  // and the quoted '' keeps an empty request as an argument, which the shell would otherwise drop.
  const Misuse misuses[] = {
      {"frobnicate", "unknown command \"frobnicate\""},
      {"crc --bogus 00", "unknown option --bogus"},
      {"approve --port abc X",
       "bad value \"abc\" for --port: expected a port number 1 to 65535"},
      {"approve X", "--port is missing: expected a port number 1 to 65535"},
      {"card scramble --key 100 1=2",
       "bad value \"100\" for --key: expected a key index 0 to 99"},
      {"serial --port 3 --baud 57600 open", "expected one of 110, 300"},
      {"serial --port 3 dance", "unknown step \"dance\""},
      {"framed --port 1 ''", "a request has 1 to 1022 bytes"},
      {"approve --port 1 --transcript /nonexistent/dir/t.log X", "cannot write that file"},
      {"approve --port 1 --pcap /nonexistent/dir/t.pcapng X",
       "bad value \"/nonexistent/dir/t.pcapng\" for --pcap: cannot write that file"},
      {"framed --port 1 --direct --pcap t.pcapng X", "--pcap captures the command's tap"},
      {"send-file --port 1 --pcap s.dat s.dat", "--pcap names the settlement file itself"},
  };
  for (const auto& misuse : misuses) {
    const CommandRun run = Zepra(misuse.arguments);
    EXPECT_EQ(run.status, 64) << misuse.arguments;
    EXPECT_TRUE(Contains(run.err, misuse.error)) << misuse.arguments << ": " << run.err;
  }
  const CommandRun help = Zepra("send-file --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "usage: zepra send-file"));
  const CommandRun version = Zepra("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Contains(version.out, "zepra 1.")) << version.out;
}

// What the command shows holds no card number in clear unless --show-card-data: the texts it
// converts, the checks beside them, and every error text that repeats what was typed.
TEST(ZepraCommand, CardDataMaskedInEveryOutput) {
  const std::string pan = "4111111111111111";
  host::HostOptions options;
  options.settlementPort = 0;
  RunningHost host(options);  // connected to, so that the file's name comes in the error
  const std::string port = std::to_string(host.port(Protocol::kSettlement));
  // Looks for the number in both streams as digits and as hex, spaced or packed, 31 being the
  // ASCII code of 1. Partial runs count too: ten ones in a row, or seven in hex, betray a leak,
  // while the masked 411111******1111 never has more than five together.
  auto clearIn = [&](const CommandRun& run) {
    return Contains(run.out + run.err, pan) || Contains(run.out + run.err, "1111111111") ||
           Contains(run.out + run.err, "31 31 31 31 31 31 31") ||
           Contains(run.out + run.err, "31313131313131");
  };
  // The number enters by each route in turn: converted text, Johab hex (34 and fifteen 31s are its
  // ASCII codes), checked text, a host name, an unknown option and a file name. The lrc row passes
  // real control bytes, not typed escapes.
  for (const std::string& arguments :
       {"hangul '가맹점 " + pan + "'", "hangul --json '가맹점 " + pan + "'",
        "hangul --from-johab 886191B6B96120" + std::string("34313131313131313131313131313131"),
        "crc --text 'PAN " + pan + "'", "crc --json --text 'PAN " + pan + "'",
        "crc --text --verify 0000 'PAN " + pan + "'", "lrc '\x02" + pan + "\x03'",
        "approve --host " + pan + " --port 1 X", "approve --port 1 --bogus-" + pan + " X",
        "send-file --port " + port + " --direct cf/none-" + pan + ".dat",
        "send-file --port " + port + " --direct --json cf/none-" + pan + ".dat"}) {
    const CommandRun run = Zepra(arguments);
    EXPECT_FALSE(clearIn(run)) << arguments << "\n" << run.out << run.err;
  }
  const CommandRun masked = Zepra("hangul '가맹점 " + pan + "'");
  EXPECT_TRUE(Contains(masked.out, "411111******1111")) << masked.out;
  const CommandRun shown = Zepra("hangul --show-card-data '가맹점 " + pan + "'");
  EXPECT_TRUE(Contains(shown.out, pan)) << shown.out;
  const CommandRun crc = Zepra("crc --show-card-data --text 'PAN " + pan + "'");
  EXPECT_TRUE(Contains(crc.out, "CRC-16/XMODEM: ")) << crc.out;
  // Without the option the check value itself is held back. Printed beside the masked number, 16
  // bits of CRC would narrow the million possibilities for its six hidden digits to about fifteen.
  const CommandRun withheld = Zepra("crc --text 'PAN " + pan + "'");
  EXPECT_FALSE(Contains(withheld.out, "CRC-16/XMODEM: ")) << withheld.out;
  const CommandRun missing =
      Zepra("send-file --port " + port + " --direct cf/none-" + pan + ".dat");
  EXPECT_TRUE(Contains(missing.err, "File Open Error(cf/none-411111******1111.dat)"))
      << missing.err;
}

// Four transfers run against one host, each on its own connection: sent, refused, received, cut
// short. The script names connections 2 and 4, so a transfer added in between would shift the
// faults onto the wrong runs.
TEST(ZepraCommand, FileTransfersShowProgressAndTheLibrarysText) {
  const std::string folder = MakeTemporaryFolder();
  host::HostOptions options;
  options.settlementPort = 0;
  options.inbox = folder;
  options.outbox = folder;
  options.sections = {{Protocol::kSettlement, 2, {{"ft09", "0012@1"}}},
                      {Protocol::kSettlement, 4, {{"fr09", "0003@2"}}}};
  RunningHost host(options);
  const std::string port = std::to_string(host.port(Protocol::kSettlement));
  const std::string local = folder + "/local.dat";
  std::ofstream(local, std::ios::binary) << SettlementFile(7);

  const CommandRun sent = Zepra("send-file --port " + port + " " + local);
  EXPECT_EQ(sent.status, 0) << sent.err;
  // A block holds up to six records, so seven records make two blocks: six, then the one left
  // over.
  EXPECT_TRUE(Contains(sent.err, "progress: 6 of 7 records, 1 blocks")) << sent.err;
  EXPECT_TRUE(Contains(sent.err, "progress: 7 of 7 records, 2 blocks"));
  EXPECT_TRUE(Contains(sent.out, "send-file complete: 파일전송완료"));

  const CommandRun refused = Zepra("send-file --port " + port + " " + local);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "EDISendDataProcess failed: 기 전송 파일 재전송시"))
      << refused.err;
  // The host turned the file down before taking any block of it, so sending again cannot duplicate
  // records.
  EXPECT_TRUE(Contains(refused.err, kNotSent));

  const std::string fetched = folder + "/fetched.dat";
  const CommandRun received = Zepra("receive-file --port " + port + " " + fetched);
  EXPECT_EQ(received.status, 0) << received.err;
  EXPECT_TRUE(Contains(received.err, "progress: 7 records, 2 blocks"));
  EXPECT_EQ(ReadFile(fetched), SettlementFile(7));

  // The host fails after one block: the file holds it, and the command says so.
  const CommandRun cut = Zepra("receive-file --json --port " + port + " " + fetched);
  EXPECT_EQ(cut.status, 1);
  // Receiving appends to a file that exists. fetched.dat already held 7 records of 152 bytes, 1064
  // in all; the one block that arrived added 6 × 152 = 912, making 1976. Cutting back to the old
  // size removes just the partial transfer.
  EXPECT_TRUE(Contains(cut.err, "the file grew from 1064 to 1976 bytes: cut it back to 1064"))
      << cut.err;
  const auto json = ParseFlatJsonObject(cut.out.substr(0, cut.out.find('\n')));
  ASSERT_TRUE(json) << cut.out;
  EXPECT_EQ(json->at("outcome"), "not_sent");
  EXPECT_EQ(json->at("size_before"), "1064");
}

TEST(ZepraCommand, HostExchangesAndTheFailureRecord) {
  host::HostOptions options;
  options.approvalPort = 0;
  options.framedPort = 0;
  // The missing EOT belongs to the second approval, so the first must run before it; the framed
  // exchange has its own count and meets its NAK on connection 1.
  options.sections = {{Protocol::kApproval, 2, {{"no-eot", ""}}},
                      {Protocol::kFramed, 1, {{"nak", "1"}}}};
  RunningHost host(options);
  const std::string approval =
      "approve --port " + std::to_string(host.port(Protocol::kApproval));
  const std::string request = " '1200TERM0001 4111111111111111 000000012000<ETX>'";

  const CommandRun approved = Zepra(approval + request);
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_TRUE(Contains(approved.out, "RS000000000001정상승인<ETX>")) << approved.out;
  EXPECT_FALSE(Contains(approved.out, "4111111111111111")) << "masked by default";
  EXPECT_TRUE(Contains(approved.out, "411111******1111"));

  const CommandRun noEot = Zepra(approval + request);  // waits the library's 5 s for the EOT
  EXPECT_EQ(noEot.status, 2);
  EXPECT_TRUE(Contains(
      noEot.err, "zepra approve: DataProcess failed: reply code XX06, Read From Host Timeout"))
      << noEot.err;
  // A reply did arrive, yet without the closing EOT the exchange is incomplete, so the outcome
  // stays unknown and the reply is shown for the operator to judge.
  EXPECT_TRUE(Contains(noEot.err, kUnknown));
  EXPECT_TRUE(Contains(noEot.out, "reply received before the failure")) << noEot.out;
  // The record adds up to 512 bytes: 42 of request, 6 of RSXX06, 12 zeros, 22 of error text and
  // 430 zeros. RS begins where the request's ETX stood.
  EXPECT_TRUE(Contains(noEot.out,
                       "text: 1200TERM0001 411111******1111 000000012000RSXX06<NUL x12>"
                       "Read From Host Timeout<NUL x430>"))
      << "the record's zero bytes collapsed: " << noEot.out;
  // Written one by one as <NUL>, the record's 442 zero bytes would take 2,210 characters in the
  // text line alone.
  EXPECT_LT(noEot.out.size(), 2500u) << noEot.out;

  const CommandRun framed =
      Zepra("framed --port " + std::to_string(host.port(Protocol::kFramed)) +
            " --show-card-data '<STX>0200TERM0001 5500000000000004<ETX>'");
  // The scripted NAK does not fail the run: the exchange recovers and still ends complete.
  EXPECT_EQ(framed.status, 0) << framed.err;
  EXPECT_TRUE(Contains(framed.out, "outcome: complete")) << framed.out;
  EXPECT_TRUE(Contains(framed.out, "5500000000000004")) << "shown as typed";
  EXPECT_TRUE(Contains(framed.out, "<ETX>  check ")) << "the check apart, in hex";
  EXPECT_TRUE(Contains(framed.out, " (matches)"));
}

// Each class of outcome through the exit status and the line on standard error.
TEST(ZepraCommand, TheOutcomeOfEveryKindOfFailure) {
  const std::string folder = MakeTemporaryFolder();
  host::HostOptions options = AllProtocols();
  options.inbox = folder;
  options.outbox = folder;
  options.sections = {
      {Protocol::kApproval, 1, {{"drop-at", "1"}}},      // closed in place of the reply: XX05
      {Protocol::kFramed, 1, {{"drop-at", "1"}}},        // closed in place of ENQ
      {Protocol::kFramed, 2, {{"bad-check", "4"}}},      // four wrong checks
      {Protocol::kSettlement, 1, {{"ft09", "0009@2"}}},  // refuses the first block
      {Protocol::kSettlement, 2, {{"ft09", "0009@3"}}},  // refuses the end, after FT03
  };
  RunningHost host(options);
  // A port that refuses connections, so the failure comes before a byte can be sent.
  const int closed = RefusingLoopbackPort();
  const std::string file = folder + "/one.dat";
  std::ofstream(file, std::ios::binary) << SettlementFile(1);
  const std::string approve =
      "approve --port " + std::to_string(host.port(Protocol::kApproval));
  const std::string framed = "framed --port " + std::to_string(host.port(Protocol::kFramed));
  const std::string send =
      "send-file --port " + std::to_string(host.port(Protocol::kSettlement));
  struct Case {
    std::string arguments;
    int status;
    std::string error;
  };
  // Rows sharing a protocol must keep the order of the script above, since each uses up one
  // connection. The status turns on how far the request got: a close before ENQ means it never
  // left, hence 1, while four wrong checks or a refusal after FT03 leave the host's side in doubt,
  // hence 2. The closed port and the host name never reach the simulator and use up no connection.
  const Case cases[] = {
      {approve + " 1200TERM0001", 2, "reply code XX05, Read From Host Error."},
      {"approve --port " + std::to_string(closed) + " 1200TERM0001", 1,
       "reply code XX03, Open Socket Error."},
      {"approve --host payhost.example --port 9100 9000TERM0001", 1,
       "hint: --host takes a dotted IPv4 address"},
      {framed + " '<STX>0200<ETX>'", 1, "wDataProcess failed: WAIT ENQ ERROR"},
      {framed + " '<STX>0200<ETX>'", 2, "wDataProcess failed: CRC Check ERROR"},
      {send + " " + file, 1, "EDISendDataProcess failed: 기타 에러시"},
      {send + " " + file, 2, "EDISendDataProcess failed: WAIT FT13 ERROR"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Zepra(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, c.error)) << c.arguments << "\n" << run.err;
    // Sound only while the table holds statuses 1 and 2, as any other value would be checked
    // against the unknown-outcome text.
    EXPECT_TRUE(Contains(run.err, c.status == 1 ? kNotSent : kUnknown)) << run.err;
  }
}

TEST(ZepraCommand, JsonResultsAndTheCommandsOwnTranscript) {
  host::HostOptions options;
  options.approvalPort = 0;
  RunningHost host(options);
  const std::string log = MakeTemporaryFolder() + "/approve.jsonl";
  const CommandRun run = Zepra(
      "approve --json --transcript " + log + " --transcript-format json --port " +
      std::to_string(host.port(Protocol::kApproval)) + " '1200TERM0001 4111111111111111<ETX>'");
  EXPECT_EQ(run.status, 0) << run.err;
  // Exactly one newline means one object on one line, which a script can read without splitting
  // the output.
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one object: " << run.out;
  EXPECT_TRUE(Contains(run.out, "\"command\":\"approve\"")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"outcome\":\"complete\",\"exit_status\":0")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"text\":\"1200TERM0001 411111******1111<ETX>\"")) << run.out;
  EXPECT_FALSE(Contains(run.out, "4111111111111111"));
  const std::string transcript = ReadFile(log);
  // Each line of the transcript is an object of its own, so the first is cut at its newline before
  // parsing.
  const auto first = ParseFlatJsonObject(transcript.substr(0, transcript.find('\n')));
  ASSERT_TRUE(first) << transcript;
  EXPECT_EQ(first->at("session"), "approval#1");
  EXPECT_TRUE(Contains(transcript, "\"direction\":\"host -> library\"")) << transcript;
  EXPECT_FALSE(Contains(transcript, "4111111111111111"));
}

// The guide's chase: the command's transcript of an approval, a decline and a dropped
// connection, appended run after run, served back gives the same outcomes again.
TEST(ZepraCommand, ItsTranscriptPlaysBackTheSameOutcomes) {
  host::HostOptions options;
  options.approvalPort = 0;
  options.sections = {{Protocol::kApproval, 2, {{"decline", ""}}},
                      {Protocol::kApproval, 3, {{"drop-at", "1"}}}};
  const std::string log = MakeTemporaryFolder() + "/approve.log";
  const std::string request = " '1200TERM0001 4111111111111111<ETX>'";
  std::vector<int> recorded;
  {
    // The recording host lives only in this block and is gone before the replayer starts. All
    // three runs name the same log, which therefore has to grow rather than be overwritten.
    RunningHost host(options);
    const std::string approve = "approve --transcript " + log + " --port " +
                                std::to_string(host.port(Protocol::kApproval));
    for (int i = 0; i < 3; ++i) recorded.push_back(Zepra(approve + request).status);
  }
  // A decline counts as 0 because the exchange itself completed; the refusal is in the reply's
  // code, not in the exit status. Only the dropped connection gives 2.
  EXPECT_EQ(recorded, (std::vector<int>{0, 0, 2}));
  host::HostOptions replay;
  replay.approvalPort = 0;
  replay.replayPath = log;
  RunningHost replayer(replay);
  const std::string approve =
      "approve --port " + std::to_string(replayer.port(Protocol::kApproval));
  // The replayer answers in recorded order, so these three runs must follow the sequence of the
  // recording: approval, decline, drop.
  const CommandRun approved = Zepra(approve + request);
  const CommandRun declined = Zepra(approve + request);
  const CommandRun dropped = Zepra(approve + request);
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_TRUE(Contains(approved.out, "RS0000")) << approved.out;
  EXPECT_EQ(declined.status, 0) << declined.err;
  EXPECT_TRUE(Contains(declined.out, "RS7001")) << declined.out;
  EXPECT_EQ(dropped.status, 2) << dropped.err;
  EXPECT_TRUE(Contains(dropped.err, "reply code XX05")) << dropped.err;
}

TEST(ZepraCommand, SerialStepsOnOnePort) {
  terminal::TerminalScript script;
  script.replies = {"OK 4111111111111111"};
  RunningTerminal terminal(script);
  ASSERT_TRUE(terminal.ok()) << terminal.error();
  ::setenv("ZEPRA_COM3", terminal.devicePath().c_str(), 1);  // the command inherits it
  // A raw block out (its LRC written by hand), what came back, then a message the
  // terminal answers while ReadComm waits for it.
  const CommandRun raw = Zepra(
      "serial --port 3 write-block --hex 025241570347 wait 500 read-block --max 64 --json");
  EXPECT_EQ(raw.status, 0) << raw.err;
  EXPECT_TRUE(Contains(raw.out, "\"function\":\"WriteCommBlock\",\"result\":1")) << raw.out;
  EXPECT_TRUE(Contains(raw.out, "\"function\":\"ReadCommBlock\"")) << raw.out;
  // The block sent was 02, R, A, W, 03 and its LRC: 52 ^ 41 ^ 57 ^ 03 = 47 in hex, the STX left
  // out. The ACK shows the terminal accepted that check.
  EXPECT_TRUE(Contains(raw.out, "<ACK><STX>OK 411111******1111<ETX>")) << raw.out;
  const CommandRun waited = Zepra("serial --port 3 write '<STX>A<ETX>' read-comm");
  EXPECT_EQ(waited.status, 0) << waited.err;
  // The 22 bytes are ACK, STX, the 19 characters of the reply text and ETX.
  EXPECT_TRUE(Contains(waited.out, "ReadComm: a message of 22 bytes up to ETX")) << waited.out;
  // Sends and waits for the answer in a single step, where the run before needed write and
  // read-comm.
  const CommandRun exchanged = Zepra("serial --port 3 --show-card-data exchange '<STX>B<ETX>'");
  EXPECT_EQ(exchanged.status, 0) << exchanged.err;
  EXPECT_TRUE(Contains(exchanged.out, "<ACK><STX>OK 4111111111111111<ETX>")) << exchanged.out;
  ::unsetenv("ZEPRA_COM3");
}

}  // namespace
}  // namespace zepra::tools::testing
