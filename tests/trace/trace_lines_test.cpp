// What each export's trace lines hold, through the fake platform: the call and its
// arguments, the messages of every link, the platform failures with their codes, the
// texts written for the caller and the result.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/settlement_host.h"
#include "tests/trace/traced_platform.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

// `fragments` appear in `text` in this order.
::testing::AssertionResult InOrder(const std::string& text,
                                   const std::vector<std::string>& fragments) {
  // The search position only moves forward, so each fragment must start at or after the end of the
  // one before it. An empty list of fragments succeeds.
  std::size_t at = 0;
  for (const std::string& fragment : fragments) {
    // Taking the earliest match leaves the most text for the later fragments, so this fails only
    // if no ordered, non-overlapping placement exists.
    const std::size_t found = text.find(fragment, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure()
             << "no \"" << fragment << "\" after offset " << at << " in the trace:\n"
             << text;
    }
    // The position moves past the whole fragment, not just its start, so a fragment listed twice
    // must occur twice in the trace.
    at = found + fragment.size();
  }
  return ::testing::AssertionSuccess();
}

// One row of kCases. TraceLines.OfEveryExport runs `script` first and discards what it traced,
// then runs `call`, compares its return value with `result` and looks for `lines` with InOrder.
// Preparation therefore belongs in `script`, and only the traced export in `call`.
struct ExportCase {
  const char* what;
  std::function<void(TracedPlatform&)> script;  // what the peers and devices do
  std::function<int(TracedPlatform&)> call;
  int result;
  std::vector<std::string> lines;  // fragments of the trace, in order
};

// This returns void because ASSERT_EQ needs it. A failed opening leaves only this helper: the
// script that called it and the case itself still run on and may report further failures.
void OpenCom3() { ASSERT_EQ(OpenConnection(kWindow, 3, 9600, 8, "N", "1"), 1); }

// The lambdas of kCases capture nothing, so they share this buffer at namespace scope. The test
// over kCases refills it with zero bytes before each call; the other tests only pass it on and do
// not look at its bytes.
std::string buffer(2048, '\0');

// The fragments pin only what is the same in every run: those with a pointer stop at "=0x", before
// the address. A "\n" at the end of a fragment also checks that nothing follows on that line, so
// adding a detail to the end of such a line breaks its case.
const ExportCase kCases[] = {
    {"DataProcess approved",
     [](TracedPlatform& p) {
       // Ten characters and the byte 0x03 make the 11 bytes expected in the trace. The 0x04 is a
       // message of its own because the library answers with 0x06 in between, and the trace must
       // show the two receptions on separate lines.
       p.sockets.PeerSends("REPLY 0000\x03");
       p.sockets.PeerSends("\x04");
     },
     [](TracedPlatform&) {
       return DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data());
     },
     1,
     {"2026-01-05 14:03:22.117 [4242/4243] call DataProcess(hostAddress=\"127.0.0.1\", "
      "hostPort=9001, requestText=\"9000 REQUEST\", replyBuffer=0x",
      "\n2026-01-05 14:03:22.117 [4242/4243] sent to the host: 12 bytes: 39 30 30 30 20 52 45 "
      "51 55 "
      "45 53 54 | 9000 REQUEST\n",
      "received from the host: 11 bytes: 52 45 50 4C 59 20 30 30 30 30 03 | REPLY 0000<ETX>\n",
      "sent to the host: 1 byte: 06 | <ACK>\n", "received from the host: 1 byte: 04 | <EOT>\n",
      "DataProcess returned 1 after 0 ms, outcome complete\n"}},
    {"DataProcess refused twice",
     [](TracedPlatform& p) { p.calls.FailNamed("Sockets.Connect", 2); },
     [](TracedPlatform&) {
       // The script lets two connects fail. The first is traced in full and the second only
       // counted, so the expected line says "1 more time", not 2. As nothing reached the host, the
       // outcome is "not sent".
       return DataProcess("127.0.0.1", 9001, "1200 REQUEST", buffer.data());
     },
     0,
     {"failed connect to 127.0.0.1:9001: error 10061 (WSAECONNREFUSED)\n",
      "the same failure 1 more time (connect, error 10061)\n",
      "replyBuffer failure record, reply code \"XX03\"\n",
      "replyBuffer failure record, text \"Open Socket Error.\"\n",
      "DataProcess returned 0 after 0 ms, outcome not sent (safe to retry)\n"}},
    {"DataProcess without a reply",
     [](TracedPlatform&) {},
     [](TracedPlatform&) {
       // With nothing scripted for the host, the wait runs to its limit, and 15 s must show again
       // as exactly 15000 ms in the result line. The request had already gone out, so the outcome
       // is "unknown", unlike the refused connect above.
       return DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data());
     },
     0,
     {"sent to the host: 12 bytes", "nothing from the host within 15 s\n",
      "replyBuffer failure text \"Read From Host Timeout<NUL>\"\n",
      "DataProcess returned 0 after 15000 ms, outcome unknown (reverse or inquire)\n"}},
    {"DataProcess with the reply cut off",
     [](TracedPlatform& p) {
       // The reply stops before its 0x03 and the connection closes. The five bytes that did arrive
       // must still be shown, on the line of the failure itself.
       p.sockets.PeerSends("REPLY");
       p.sockets.PeerCloses();
     },
     [](TracedPlatform&) {
       return DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data());
     },
     0,
     {"receive from the host failed (connection closed) after 5 bytes: 52 45 50 4C 59 | "
      "REPLY\n",
      "replyBuffer failure text \"Read From Host Error.\"\n"}},
    {"wDataProcess approved",
     [](TracedPlatform& p) {
       p.sockets.PeerSends("\x05");
       // The frame is 14 bytes: 0x02, ten characters, 0x03 and two bytes after it. Of those two,
       // 0xCE is not printable and is shown as "\xCE", while 0x76 is shown as the letter "v".
       p.sockets.PeerSends("\x02REPLY 0000\x03\xCE\x76");
     },
     [](TracedPlatform&) {
       // The literal is split after "\x02" because a hex escape takes every hex digit that
       // follows, and the zeros of "0200" would become part of it. The caller's five bytes go out
       // as a frame of 7; the expected fragment stops after those five.
       return wDataProcess("127.0.0.1", 9002,
                           "\x02"
                           "0200",
                           buffer.data());
     },
     1,
     {"call wDataProcess(hostAddress=\"127.0.0.1\", hostPort=9002, "
      "requestText=\"<STX>0200\", replyBuffer=0x",
      "received from the host: 1 byte: 05 | <ENQ>\n",
      "sent to the host: 7 bytes: 02 30 32 30 30 ",
      "received from the host: 14 bytes: 02 52 45 50 4C 59 20 30 30 30 30 03 CE 76 | "
      "<STX>REPLY 0000<ETX>\\xCEv\n",
      "sent to the host: 1 byte: 06 | <ACK>\n",
      "wDataProcess returned 1 after 0 ms, outcome complete\n"}},
    {"wDataProcess without ENQ",
     [](TracedPlatform& p) { p.sockets.PeerSends("X\n"); },
     [](TracedPlatform&) {
       // The host's first bytes are "X" and a line feed instead of 0x05. The call gives up before
       // the request goes out, hence "not sent (safe to retry)".
       return wDataProcess("127.0.0.1", 9002,
                           "\x02"
                           "0200",
                           buffer.data());
     },
     0,
     {"received from the host: 2 bytes: 58 0A | X<LF>\n", "replyBuffer \"WAIT ENQ ERROR\"\n",
      "wDataProcess returned 0 after 0 ms, outcome not sent (safe to retry)\n"}},
    {"PingHost unanswered",
     [](TracedPlatform& p) { p.icmp.answers = false; },
     [](TracedPlatform&) { return static_cast<int>(PingHost(0x0302010A, 500)); },
     11010,
     {"call PingHost(echoAddress=10.1.2.3, timeoutMs=500)\n",
      "failed IcmpSendEcho to 10.1.2.3 within 500 ms: error 11010 (IP_REQ_TIMED_OUT)\n",
      "PingHost returned 11010"}},
    {"OpenConnection of a port with no device",
     [](TracedPlatform&) {},
     [](TracedPlatform&) { return OpenConnection(kWindow, 4, 9600, 8, "N", "1"); },
     0,
     {"call OpenConnection(window=0x",
      "port=4, baudRate=9600, byteSize=8, parity=\"N\", "
      "stopBits=\"1\")\n",
      "failed CreateFile \\\\.\\COM4: error 2 (ERROR_FILE_NOT_FOUND)\n",
      "OpenConnection returned 0"}},
    {"WriteCommBlock",
     [](TracedPlatform&) { OpenCom3(); },
     [](TracedPlatform&) {
       // A, B and C are hex digits, so the literal is split after "\x02" here too. The length 5
       // counts 0x02, the three letters and 0x03; the last argument is the port.
       return WriteCommBlock(kWindow,
                             "\x02"
                             "ABC\x03",
                             5, 3);
     },
     1,
     {"call WriteCommBlock(window=0x", "length=5, port=3)\n",
      "sent to the terminal on port 3: 5 bytes: 02 41 42 43 03 | <STX>ABC<ETX>\n",
      "WriteCommBlock returned 1 after 100 ms\n"}},
    // A write that fails at once sent nothing, and its line says so.
    {"WriteCommBlock failing at once",
     [](TracedPlatform& p) {
       OpenCom3();
       // Only the start of the write is made to fail, so the port itself opens as usual. The bytes
       // must then appear under "not sent", never under "sent".
       p.calls.FailNamed("Serial.StartWrite");
     },
     [](TracedPlatform&) {
       return WriteCommBlock(kWindow,
                             "\x02"
                             "ABC\x03",
                             5, 3);
     },
     0,
     {"failed WriteFile: error 31 (ERROR_GEN_FAILURE)\n",
      "not sent to the terminal on port 3, the write failed at once: 5 bytes: 02 41 42 43 03 | "
      "<STX>ABC<ETX>\n",
      "WriteCommBlock returned 0 after 100 ms\n"}},
    {"ReadCommBlock",
     [](TracedPlatform& p) {
       OpenCom3();
       // Four bytes are waiting and up to 100 are asked for: the call returns the 4 it found.
       p.com3.input = {0x02, 'O', 'K', 0x03};
     },
     [](TracedPlatform&) { return ReadCommBlock(kWindow, buffer.data(), 100, 3); },
     4,
     {"maximum=100, port=3)\n",
      "received from the terminal on port 3: 4 bytes: 02 4F 4B 03 | <STX>OK<ETX>\n",
      "ReadCommBlock returned 4"}},
    {"VBReadComm: a Johab message in, code page 949 to the caller",
     [](TracedPlatform& p) {
       OpenCom3();
       // 0x88 0x61 is one Korean syllable in Johab. The hex part of the trace keeps these raw
       // bytes, while the text part and the `target` text show the syllable in UTF-8 (EA B0 80).
       // The result 5 counts bytes, not characters: 0x02, two for the syllable, "A" and 0x03.
       p.com3.input = {0x02, 0x88, 0x61, 0x41, 0x03};
     },
     [](TracedPlatform&) { return VBReadComm(kWindow, 3, buffer.data()); },
     5,
     {"call VBReadComm(window=0x",
      "received from the terminal on port 3: 5 bytes: 02 88 61 41 03 | "
      "<STX>\xEA\xB0\x80"
      "A<ETX>\n",
      "sent to the terminal on port 3: 1 byte: 06 | <ACK>\n",
      "VBReadComm returned 5 after 100 ms, target=\"<STX>\xEA\xB0\x80"
      "A<ETX>\"\n"}},
    {"VBReadComm on a port never opened",
     [](TracedPlatform&) {},
     [](TracedPlatform&) { return VBReadComm(kWindow, 5, buffer.data()); },
     -1,
     {"failed ClearCommError: error 6 (ERROR_INVALID_HANDLE)\n",
      "more times (ClearCommError, error 6)\n",
      "message from the terminal on port 5 given up (idle limit)\n", "VBReadComm returned -1"}},
    {"VBWriteCommBlock: code page 949 in, Johab and the LRC out",
     [](TracedPlatform&) { OpenCom3(); },
     [](TracedPlatform&) { return VBWriteCommBlock(kWindow, "\x02\xB0\xA1\x03", 4, 3); },
     1,
     {"data=\"<STX>\xEA\xB0\x80<ETX>\", length=4, port=3)\n",
      "sent to the terminal on port 3: 5 bytes: 02 88 61 03 EA | <STX>\xEA\xB0\x80<ETX>\\xEA\n",
      "VBWriteCommBlock returned 1"}},
    {"CloseConnection",
     [](TracedPlatform&) { OpenCom3(); },
     [](TracedPlatform&) { return CloseConnection(kWindow, 3); },
     1,
     {"call CloseConnection(window=0x", "port=3)\n", "CloseConnection returned 1"}},
    {"EDISendDataProcess",
     [](TracedPlatform& p) {
       // The expected data message shows the 150 letters followed directly by <LF>, so the
       // carriage return is not sent. Its 1024 bytes add up as 16 + 10 of header, 150 letters, 1
       // line feed and 847 spaces.
       p.files.contents["settle.dat"] = std::string(150, 'R') + "\r\n";
       for (const char* code : {"FT12", "FT12", "FT13"})
         p.sockets.PeerSends(settlement::HostMessage(code));
     },
     [](TracedPlatform&) {
       return EDISendDataProcess("127.0.0.1", 9003, "ZEPRA12345", "settle.dat", "E..20261222",
                                 buffer.data());
     },
     1,
     {"call EDISendDataProcess(hostAddress=\"127.0.0.1\", hostPort=9003, "
      "headerPrefix=\"ZEPRA12345\", filePath=\"settle.dat\", transferSpec=\"E..20261222\", "
      "resultText=0x",
      "sent to the host: 1024 bytes: 5A 45 50 52 41 31 32 33 34 35 30 30 30 30 30 31 30 31 35 "
      "31 46 "
      "54 30 31 45 31 32 30 32 36 31 32 32 32 20 ",
      "| ZEPRA12345000001"
      "0151FT01E120261222 (and 990 spaces)\n",
      "received from the host: 1024 bytes: ",
      std::string("| ") + std::string(20, ' ') + "FT12 (and 1000 spaces)\n",
      std::string("| ZEPRA12345000000"
                  "0151FT0201") +
          std::string(150, 'R') + "<LF> (and 847 spaces)\n",
      "0151FT03 (and 1000 spaces)\n", "FT13 (and 1000 spaces)\n",
      "resultText "
      "\"\xED\x8C\x8C\xEC\x9D\xBC\xEC\xA0\x84\xEC\x86\xA1\xEC\x99\x84\xEB\xA3\x8C\"\n",
      "EDISendDataProcess returned 1 after 0 ms, outcome complete\n"}},
    {"EDISendDataProcess without the host's answer to the end",
     [](TracedPlatform& p) {
       p.files.contents["settle.dat"] = std::string(150, 'R') + "\r\n";
       // The host answers as before but never sends FT13, the answer expected after FT03.
       for (const char* code : {"FT12", "FT12"})
         p.sockets.PeerSends(settlement::HostMessage(code));
       // Closing the connection ends the wait for FT13 at once, which is why the result line
       // expects 0 ms. FT03 had already gone out, so the outcome must be "unknown", not "not
       // sent".
       p.sockets.PeerCloses();
     },
     [](TracedPlatform&) {
       return EDISendDataProcess("127.0.0.1", 9003, "ZEPRA12345", "settle.dat", "E..20261222",
                                 buffer.data());
     },
     0,
     {"0151FT03 (and 1000 spaces)\n", "resultText \"WAIT FT13 ERROR\"\n",
      "EDISendDataProcess returned 0 after 0 ms, outcome unknown (reverse or inquire)\n"}},
    {"EDIRecvDataProcess into a file that cannot be opened",
     [](TracedPlatform& p) { p.calls.FailNamed("Files.OpenForAppending"); },
     [](TracedPlatform&) {
       // No host message is scripted: the call is expected to end at the file that does not open,
       // with the outcome "not sent".
       return EDIRecvDataProcess("127.0.0.1", 9003, "ZEPRA12345", "received.dat", "E..20261222",
                                 buffer.data());
     },
     0,
     {"failed open for appending \"received.dat\": error 1117 (ERROR_IO_DEVICE)\n",
      "resultText \"File Open Error(received.dat)\"\n",
      "EDIRecvDataProcess returned 0 after 0 ms, outcome not sent (safe to retry)\n"}},
    {"Check_CRC",
     [](TracedPlatform&) {},
     [](TracedPlatform&) {
       // 0x31 and 0xC3 are the high and low byte of 0x31C3, the CRC-16/XMODEM value of
       // "123456789", so the check matches and returns 0. Call and result share one trace line
       // here.
       const unsigned char high = 0x31, low = 0xC3;
       return Check_CRC(&high, &low, reinterpret_cast<const unsigned char*>("123456789"), 9);
     },
     0,
     {"call Check_CRC(high=0x31, low=0xc3, data=\"123456789\", length=9) returned 0\n"}},
    {"make_CRC",
     [](TracedPlatform&) {},
     [](TracedPlatform&) {
       unsigned char high = 0, low = 0;
       // The text is an array of its own because make_CRC takes it as a pointer to non-const
       // characters. The length is 2 for four hex digits, and the trace must still show all four.
       char text[] = "3132";
       return make_CRC(&high, &low, text, 2);
     },
     0,
     {"hexText=\"3132\", length=2) returned 0, *highOut=0x", ", *lowOut=0x"}},
    {"Check_LRC",
     [](TracedPlatform&) {},
     [](TracedPlatform&) {
       // The length 4 leaves out the final 0x03, so the traced data must end at "123": the trace
       // follows the length given, not the zero byte of the literal.
       return Check_LRC(
           "\x02"
           "123\x03",
           4, buffer.data());
     },
     1,
     {"call Check_LRC(data=\"<STX>123\", length=4, output=0x", ") returned 1, *output=0x"}},
    {"Hcdcv",
     [](TracedPlatform&) {},
     [](TracedPlatform&) { return Hcdcv(0, "\xB0\xA1", buffer.data(), 2); },
     0,
     {"call Hcdcv(direction=0, source=\"\xEA\xB0\x80\", target=0x",
      "length=2) returned 0, target=\"8861\"\n"}},
    {"cryptCard",
     [](TracedPlatform&) {},
     [](TracedPlatform&) {
       // The expected fragment runs unbroken from `mode` to the result, so a single character of
       // the track shown in between would fail the case.
       return cryptCard(1, 7, "4111111111111111=25121011234567890     ", buffer.data());
     },
     0,
     {"call cryptCard(mode=1, index=7, source=(track data, not shown), "
      "target=(track data, not shown)) returned 0\n"}},
};

TEST(TraceLines, OfEveryExport) {
  for (const ExportCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh platform, so ports opened, failures armed and messages left over by
    // one case cannot reach the next.
    TracedPlatform platform;
    c.script(platform);
    // This has to stand between the script and the call. Otherwise the lines of OpenCom3 would
    // remain in the text and could satisfy a fragment meant for the call under test.
    platform.output.appends.clear();  // what the script's own calls traced
    buffer.assign(2048, '\0');
    // A wrong result does not end the test: the trace is still compared, and the remaining cases
    // still run.
    EXPECT_EQ(c.call(platform), c.result);
    const std::string text = platform.output.Text();
    EXPECT_TRUE(InOrder(text, c.lines));
    for (const std::string& path : platform.output.paths) EXPECT_EQ(path, kTraceFile);
  }
}

// One write per line: every append is one whole line, and nothing else.
TEST(TraceLines, EachAppendIsOneWholeLine) {
  TracedPlatform platform;
  platform.sockets.PeerSends("REPLY 0000\x03");
  platform.sockets.PeerSends("\x04");
  ASSERT_EQ(DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data()), 1);
  // The six lines are the call, the request sent, the reply received, the 0x06 sent, the 0x04
  // received and the result.
  ASSERT_EQ(platform.output.appends.size(), 6u);
  for (const std::string& line : platform.output.appends) {
    // The first newline must be the last byte, which rules out both a missing newline and a second
    // one inside. An empty append would pass here, since both sides wrap to the same value, but
    // the prefix check below catches it.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    // With position 0, rfind can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(line.rfind("2026-01-05 14:03:22.117 [4242/4243] ", 0), 0u) << line;
  }
}

// The lines of a call are in the file by the time the library waits for the host (a host
// that never answers still shows the call and what was sent to it), and all of them by the
// time the call returns.
TEST(TraceLines, WrittenBeforeEachWaitForTheHostAndByTheReturn) {
  TracedPlatform platform;
  std::vector<std::string> atWaits;
  // Each snapshot holds what was in the trace output just before the library began to wait, so a
  // line held back until later would be missing from it.
  platform.sockets.beforeWait = [&] { atWaits.push_back(platform.output.Text()); };
  platform.sockets.PeerSends("REPLY 0000\x03");
  platform.sockets.PeerSends("\x04");
  ASSERT_EQ(DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data()), 1);
  // At least two waits are needed, one for the reply and one for the 0x04, or front() and back()
  // below would not be different moments. It is an ASSERT because both fail on an empty vector.
  ASSERT_GE(atWaits.size(), 2u);
  EXPECT_TRUE(InOrder(atWaits.front(), {"call DataProcess(", "sent to the host: 12 bytes"}));
  // Nothing has been received at the first wait, which shows that the snapshot was taken before
  // the reply and not after it.
  EXPECT_EQ(atWaits.front().find("received"), std::string::npos);
  EXPECT_TRUE(InOrder(atWaits.back(),
                      {"received from the host: 11 bytes", "sent to the host: 1 byte"}));
  EXPECT_TRUE(InOrder(platform.output.Text(),
                      {"received from the host: 1 byte", "DataProcess returned 1 after"}));
}

TEST(TraceLines, NoneWhenTheTraceIsOff) {
  TracedPlatform platform(nullptr);
  platform.sockets.PeerSends("REPLY 0000\x03");
  platform.sockets.PeerSends("\x04");
  EXPECT_EQ(DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data()), 1);
  const unsigned char check[2] = {0x31, 0xC3};
  EXPECT_EQ(
      Check_CRC(&check[0], &check[1], reinterpret_cast<const unsigned char*>("123456789"), 9),
      0);
  // No path was recorded, so with the trace off the output is not even asked for a file, let alone
  // written to.
  EXPECT_TRUE(platform.output.paths.empty());
}

// The trace file stays open between lines: each exported call has it looked at once
// (rotated away, removed?) before its first line, and a trace that ends or moves closes it.
TEST(TraceLines, EachCallLooksAtTheFileOnceAndTheEndClosesIt) {
  TracedPlatform platform;
  // Closes are counted from here because setting up the platform may already have caused some. The
  // checks below compare differences, not totals.
  const int closesAtStart = platform.output.fileCloses;
  platform.sockets.PeerSends("REPLY 0000\x03");
  platform.sockets.PeerSends("\x04");
  EXPECT_EQ(DataProcess("127.0.0.1", 9001, "9000 REQUEST", buffer.data()), 1);
  // One check of the file serves all six lines of the call. Check_CRC below then raises the count
  // to 2.
  EXPECT_EQ(platform.output.fileChecks, 1);
  EXPECT_EQ(platform.output.appends.size(), 6u);  // call, 4 messages, result
  const unsigned char check[2] = {0x31, 0xC3};
  const auto* data = reinterpret_cast<const unsigned char*>("123456789");
  EXPECT_EQ(Check_CRC(&check[0], &check[1], data, 9), 0);
  EXPECT_EQ(platform.output.fileChecks, 2);
  EXPECT_EQ(platform.output.fileCloses, closesAtStart);
  // Moving the trace to another file closes the first one (+1), and StopTracing closes the second
  // (+2). The two calls before this closed nothing.
  trace::TraceToFile("zepra-trace-2.log", {platform.output, platform.system});
  EXPECT_EQ(platform.output.fileCloses, closesAtStart + 1);
  trace::StopTracing();
  EXPECT_EQ(platform.output.fileCloses, closesAtStart + 2);
}

// A long message is shown as far as a line shows one, the rest counted; a card number
// cut off at that edge is masked all the same.
TEST(TraceLines, LongBlocksAreCutAndCounted) {
  TracedPlatform platform;
  OpenCom3();
  std::string block(3000, 'B');
  // The number takes bytes 2040 to 2055 and a line shows 3000 - 952 = 2048 bytes, so the cut falls
  // after its eighth digit. Eight digits alone are no card number, so the masking has to see the
  // digits past the cut to recognise it.
  block.replace(2040, 16, "4111111111111111");
  platform.output.appends.clear();
  ASSERT_EQ(WriteCommBlock(kWindow, block.data(), static_cast<int>(block.size()), 3), 1);
  const std::string text = platform.output.Text();
  // Of the eight digits shown, the first six stay readable and the next two are masked, which
  // gives "411111**" right before the count of the remaining bytes.
  EXPECT_TRUE(
      InOrder(text, {"sent to the terminal on port 3: 3000 bytes, card data masked: 42 42 ",
                     "| BBBB", "411111**", " (and 952 more bytes)\n"}));
  // Eight digits in a row would mean that the part before the cut was shown in clear.
  EXPECT_EQ(text.find("41111111"), std::string::npos);
}

}  // namespace
}  // namespace zepra::testing
