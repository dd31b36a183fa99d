// The calls of the soak test and the result each must give.
#include "tests/soak/soak_cases.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include "tests/support/loopback_peer.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/settlement_data.h"
#include "tests/support/settlement_host.h"
#include "zepra.h"

namespace zepra::soak {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using testing::LoopbackPeer;
using testing::PeerStep;
namespace peer = testing::peer;
namespace settlement = testing::settlement;

constexpr const char* kHost = LoopbackPeer::kAddress;
constexpr char kHeaderPrefix[] = "ZEPRA12345";
constexpr char kTransferSpec[] = "E..20261222";
// Single control bytes the scripted host sends: the first invites the framed request, the second
// asks for it again.
const std::string kEnq = "\x05", kNak = "\x15";

std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xC6 is negative and would print as FFFFFFC6; the cast
    // keeps it at two digits.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      // Room for a backslash, an x, two digits and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// Only the beginning of the buffer is compared, so bytes behind the expected text go unnoticed
// unless `start` includes them. The result is checked first, and a wrong one is reported without
// the buffer.
AssertionResult Expect(int result, int expected, const std::string& buffer,
                       std::string_view start) {
  if (result != expected) return AssertionFailure() << "result " << result;
  if (buffer.compare(0, start.size(), start) != 0) {
    return AssertionFailure() << "buffer begins " << Printable(buffer.substr(0, start.size()))
                              << ", not " << Printable(start);
  }
  return AssertionSuccess();
}

// One exchange with a scripted host: `call` gets the host's port and a cleared buffer.
AssertionResult WithHost(std::vector<PeerStep> script, int expected, std::string_view start,
                         const std::function<int(int, char*)>& call) {
  // The host is constructed before the call because the call needs its port number.
  LoopbackPeer host(std::move(script));
  std::string buffer(1100, '\0');
  const int result = call(host.port(), buffer.data());
  // The host's verdict comes before the comparison: if the exchange left the script, that is the
  // more useful message, and the result code would only be a consequence of it.
  AssertionResult finished = host.Finish();
  if (!finished) return finished;
  return Expect(result, expected, buffer, start);
}

// The request is captured by value because the returned function outlives the reference passed in.
// The same holds for the three makers that follow.
std::function<int(int, char*)> Approval(const std::string& request) {
  return [request](int port, char* reply) {
    return DataProcess(kHost, port, request.c_str(), reply);
  };
}

std::function<int(int, char*)> Framed(const std::string& request) {
  return [request](int port, char* reply) {
    return wDataProcess(kHost, port, request.c_str(), reply);
  };
}

std::function<int(int, char*)> FileSend(const std::string& path) {
  return [path](int port, char* text) {
    return EDISendDataProcess(kHost, port, kHeaderPrefix, path.c_str(), kTransferSpec, text);
  };
}

std::function<int(int, char*)> FileReceive(const std::string& path) {
  return [path](int port, char* text) {
    return EDIRecvDataProcess(kHost, port, kHeaderPrefix, path.c_str(), kTransferSpec, text);
  };
}

// A file that cannot be opened gives an empty string, not an error, so the caller notices it only
// by comparing the contents.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A framed reply: STX, body, ETX and the CRC-16 of body and ETX (this body's is 0xBF4B).
const std::string kGoodFrame = "\x02REPLY 01 OK\x03\xBF\x4B";
// The good frame with the lowest bit of both check bytes flipped. Text and length are unchanged,
// so only the check can make the client reject it.
const std::string kBadFrame = "\x02REPLY 01 OK\x03\xBE\x4A";
const std::string kFramedRequest = "123456789";  // its frame: the text and 0x2E 0xE2
// Nine characters of text and two check bytes. The scripts wait for this many bytes per frame, so
// it must change along with kFramedRequest.
constexpr int kFrameSize = 11;

std::vector<PeerStep> Repeated(int times, const std::vector<PeerStep>& steps) {
  std::vector<PeerStep> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), steps.begin(), steps.end());
  return all;
}

// Joins two scripts in order. `first` is a copy of its own, so extending it leaves the caller's
// steps as they were.
std::vector<PeerStep> Then(std::vector<PeerStep> first, const std::vector<PeerStep>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

const std::string kSendComplete = "\xC6\xC4\xC0\xCF\xC0\xFC\xBC\xDB\xBF\xCF\xB7\xE1";
// The text has 14 bytes; the length 15 takes in the literal's terminating zero. Expect compares
// only a beginning, so this makes it check that the text ends there as well.
const std::string kReceiveComplete("\xC6\xC4\xC0\xCF \xBC\xF6\xBD\xC5 \xBF\xCF\xB7\xE1", 15);
// The texts of the host's result codes 0013 and 0002.
const std::string kCode0013Text =
    "\xC6\xC4\xC0\xCF \xC0\xFC\xBC\xDB\xC1\xDF \xC5\xEB\xBD\xC5 \xBF\xA1\xB7\xAF\xBD\xC3";
const std::string kCode0002Text =
    "\xBC\xF6\xBD\xC5 \xBF\xE4\xC3\xBB\xC7\xD1 \xC6\xC4\xC0\xCF\xC0\xCC "
    "\xC1\xB8\xC0\xE7\xC7\xCF\xC1\xF6 \xBE\xCA\xC0\xBD";

// The process in the names: the soak tests of several builds on one machine run at once.
std::string HostFile(const std::string& directory, const std::string& kind) {
  return directory + "/soak_" + kind + "_" + std::to_string(::getpid()) + ".dat";
}

}  // namespace

std::vector<SoakCase> HostCases(const std::string& directory) {
  const std::string request = "1200000012345601202612220123456789ABCDEFGH soak";
  const std::string textRequest = "9000 soak";
  // The host waits for exactly this many bytes before it replies, so the size is taken from the
  // request and not written out as a number.
  const int requestSize = static_cast<int>(request.size());
  const std::string sendPath = HostFile(directory, "send");
  const std::string receivePath = HostFile(directory, "receive");
  const std::string missingPath = HostFile(directory, "missing");
  // Written once here and read by every run of the sending cases, so it must stay until
  // RemoveHostFiles. The temporary stream closes at the end of the statement, which puts the data
  // in the file before a case can run.
  std::ofstream(sendPath, std::ios::binary) << testing::SettlementFile(7);
  // A leftover under this name would make the missing-file case find a file.
  std::remove(missingPath.c_str());

  // The number after each name is how many library calls the case makes, one for each case here.
  // The lambdas copy the paths and requests, as they run after this function has returned.
  return {
      {"approval approved", 1,
       [=] {
         // The host sends 0x04 behind the 0x03, but the expected text stops at the 0x03. The
         // client must then send one byte and close.
         return WithHost({peer::Expect(requestSize), peer::Send("OK 00\x03\x04"),
                          peer::Expect(1), peer::ExpectClosed()},
                         1, "OK 00\x03", Approval(request));
       }},
      {"approval host closes", 1,
       [=] {
         return WithHost({peer::Expect(static_cast<int>(textRequest.size())), peer::Close()}, 0,
                         "Read From Host Error.", Approval(textRequest));
       }},
      {"approval refused", 1,
       [=] {
         // Nothing listens on this port, so there is no script to finish and WithHost does not
         // fit; the buffer has the same size as there.
         std::string reply(1100, '\0');
         const int result = DataProcess(kHost, LoopbackPeer::RefusingPort(),
                                        textRequest.c_str(), reply.data());
         return Expect(result, 0, reply, "Open Socket Error.");
       }},
      {"framed approved after three NAKs", 1,
       [=] {
         // Three refusals are still within bounds: the frame goes out four times in all, and the
         // fourth is answered with a good reply.
         return WithHost(Then(Then({peer::Send(kEnq)},
                                   Repeated(3, {peer::Expect(kFrameSize), peer::Send(kNak)})),
                              {peer::Expect(kFrameSize), peer::Send(kGoodFrame),
                               peer::Expect(1), peer::ExpectClosed()}),
                         1, kGoodFrame, Framed(kFramedRequest));
       }},
      {"framed four NAKs", 1,
       [=] {
         // The fourth NAK ends the exchange: the client closes without a fifth frame. The text
         // differs from that of the bad-check case only in the case of CHECK, and the comparison
         // tells them apart.
         return WithHost(Then(Then({peer::Send(kEnq)},
                                   Repeated(4, {peer::Expect(kFrameSize), peer::Send(kNak)})),
                              {peer::ExpectClosed()}),
                         0, "CRC CHECK ERROR", Framed(kFramedRequest));
       }},
      {"framed four bad checks", 1,
       [=] {
         // The request goes out once. The first three bad replies are each answered with one byte
         // and followed by another reply; after the fourth the client closes without answering.
         return WithHost(Then(Then({peer::Send(kEnq), peer::Expect(kFrameSize)},
                                   Repeated(3, {peer::Send(kBadFrame), peer::Expect(1)})),
                              {peer::Send(kBadFrame), peer::ExpectClosed()}),
                         0, "CRC Check ERROR", Framed(kFramedRequest));
       }},
      {"framed without ENQ", 1,
       [=] {
         // Without the invitation the client must close without sending its frame.
         return WithHost({peer::Send("HELLO\n"), peer::ExpectClosed()}, 0, "WAIT ENQ ERROR",
                         Framed(kFramedRequest));
       }},
      {"file sent", 1,
       [=] {
         return WithHost(settlement::TakesFile(2), 1, kSendComplete, FileSend(sendPath));
       }},
      {"file send refused with FT09", 1,
       [=] {
         return WithHost({peer::Expect(settlement::kMessageSize),
                          peer::Send(settlement::SendRefused("0013")), peer::ExpectClosed()},
                         0, kCode0013Text, FileSend(sendPath));
       }},
      {"file send of a missing file", 1,
       [=] {
         // The connection is made although the file is missing, so the host has to be there, but
         // it must see a close and no data.
         return WithHost({peer::ExpectClosed()}, 0, "File Open Error(" + missingPath + ")",
                         FileSend(missingPath));
       }},
      {"file send host closes", 1,
       [=] {
         return WithHost({peer::Expect(settlement::kMessageSize), peer::Close()}, 0,
                         "WAIT FT12 ERROR", FileSend(sendPath));
       }},
      {"file received", 1,
       [=]() -> AssertionResult {
         AssertionResult received =
             WithHost(settlement::ServesFile(settlement::BlocksOfFile(3)), 1, kReceiveComplete,
                      FileReceive(receivePath));
         // The file is read and removed before any verdict, so a failed run leaves nothing for the
         // next one to find. A failed exchange is reported ahead of a difference in the contents.
         const std::string file = ReadFile(receivePath);
         std::remove(receivePath.c_str());
         if (!received) return received;
         if (file != testing::SettlementFile(3)) return AssertionFailure() << "file differs";
         return AssertionSuccess();
       }},
      {"file receive refused with FR09", 1,
       [=] {
         AssertionResult result =
             WithHost({peer::Expect(settlement::kMessageSize),
                       peer::Send(settlement::ReceiveRefused("0002")), peer::ExpectClosed()},
                      0, kCode0002Text, FileReceive(receivePath));
         // Clears whatever the refused transfer may have left at the path, so it cannot pass for
         // the result of a later run.
         std::remove(receivePath.c_str());
         return result;
       }},
      {"file receive host closes", 1,
       [=] {
         AssertionResult result =
             WithHost({peer::Expect(settlement::kMessageSize), peer::Close()}, 0,
                      "WAIT FR12 ERROR", FileReceive(receivePath));
         std::remove(receivePath.c_str());
         return result;
       }},
  };
}

// Only the sending file is left to remove: the receiving cases delete theirs after each run. The
// name contains the process number, so this must run in the process that called HostCases.
void RemoveHostFiles(const std::string& directory) {
  std::remove(HostFile(directory, "send").c_str());
}

std::vector<SoakCase> LocalCases() {
  return {
      {"Hcdcv both ways", 2,
       [] {
         // The field is filled with 'u' so that stale bytes would show. Three input bytes become
         // six digits, and the other 122 of the 128 must be zero.
         std::string field(128, 'u');
         Hcdcv(0, "\xB0\xA1\x41", field.data(), 3);
         if (field != "886141" + std::string(122, '\0')) return AssertionFailure() << field;
         // The reverse conversion runs on the same field, still holding the first answer, and must
         // replace it completely.
         Hcdcv(1, "\x88\x61\x41", field.data(), 3);
         if (field != "B0A141" + std::string(122, '\0')) return AssertionFailure() << field;
         return AssertionSuccess();
       }},
      {"make_CRC and Check_CRC", 3,
       [] {
         // A writable array, because make_CRC packs the digits in place: 18 hex digits become the
         // nine bytes 0x31 to 0x39. The checks below read those packed bytes, so make_CRC has to
         // come first.
         char text[] = "313233343536373839";
         unsigned char high = 0, low = 0;
         make_CRC(&high, &low, text, 9);
         const auto* packed = reinterpret_cast<const unsigned char*>(text);
         // The last call passes the two check bytes swapped, which must be rejected with -1.
         if (high != 0x31 || low != 0xC3 || Check_CRC(&high, &low, packed, 9) != 0 ||
             Check_CRC(&low, &high, packed, 9) != -1) {
           return AssertionFailure() << "check " << int{high} << " " << int{low};
         }
         return AssertionSuccess();
       }},
      {"Check_LRC", 1,
       [] {
         char output[2] = {'u', 'u'};
         // The first byte is left out: 0x31 ^ 0x32 ^ 0x33 ^ 0x03 = 0x33. The second output byte
         // must be a zero, and the 'u' there shows that it was written.
         if (Check_LRC("\x02\x31\x32\x33\x03", 5, output) != 1 || output[0] != 0x33 ||
             output[1] != 0) {
           return AssertionFailure() << "LRC " << int{output[0]};
         }
         return AssertionSuccess();
       }},
      {"cryptCard both ways, and a bad index", 3,
       [] {
         const char track[] = "4111111111111111=2512101123456789012345";
         // The track has 39 characters, so 40 bytes hold it with its zero, and the comparison of
         // 40 bytes covers that zero too.
         char scrambled[40] = {}, restored[40] = {};
         if (cryptCard(1, 7, track, scrambled) != 0 ||
             cryptCard(2, 7, scrambled, restored) != 0 ||
             std::string(restored, 40) != std::string(track, 40) ||
             cryptCard(1, 100, track, scrambled) != -2) {
           return AssertionFailure() << "round trip failed";
         }
         return AssertionSuccess();
       }},
      {"serial calls on ports without a slot", 7,
       [] {
         char buffer[8] = {};
         // The ports on either side of the valid range, 0 and 11, are tried. Closing such a port
         // counts as success and gives 1, while the others report 0 or -1. The chain stops at the
         // first wrong answer, so later calls are then not made.
         const bool refused = VBWriteCommBlock(nullptr, "\x02\x31\x03", 3, 0) == 0 &&
                              WriteCommBlock(nullptr, "\x06", 1, 11) == 0 &&
                              ReadCommBlock(nullptr, buffer, 4, 0) == 0 &&
                              ReadComm(nullptr, 11, nullptr) == -1 &&
                              VBReadComm(nullptr, 0, buffer) == -1 &&
                              OpenConnection(nullptr, 0, 9600, 8, "N", "1") == 0 &&
                              CloseConnection(nullptr, 11) == 1;
         return refused ? AssertionSuccess() : AssertionFailure() << "a call was not refused";
       }},
  };
}

SoakCase TerminalCase() {
  return {"terminal conversation", 5, [] {
            constexpr int kPort = 3, kWaitMs = 3000;
            // The pseudo-terminal has to exist before OpenConnection, which opens the port it
            // stands for.
            testing::PtyTerminal terminal(kPort);
            if (!terminal.ok()) return AssertionFailure() << "no pseudo-terminal";
            using Bytes = std::vector<unsigned char>;
            char target[8] = {};
            char block[8] = {};
            if (OpenConnection(nullptr, kPort, 9600, 8, "N", "1") == 0) {
              return AssertionFailure() << "port 3 did not open";
            }
            // The terminal must get the four message bytes converted, and a check byte as the
            // fifth: 0x88 ^ 0x61 ^ 0x03 = 0xEA.
            const bool wrote =
                VBWriteCommBlock(nullptr, "\x02\xB0\xA1\x03", 4, kPort) == 1 &&
                terminal.Receive(5, kWaitMs) == Bytes{0x02, 0x88, 0x61, 0x03, 0xEA};
            // The order matters: the reader gives up after a short idle time, so it is called only
            // once all five bytes have been delivered. The ACK can be awaited only after the read
            // that sends it.
            const bool read = terminal.Send({0x02, 0x88, 0x61, 0x41, 0x03}) &&
                              terminal.WaitDelivered(5, kWaitMs) &&
                              VBReadComm(nullptr, kPort, target) == 5 &&
                              terminal.Receive(1, kWaitMs) == Bytes{0x06};
            // The terminal sent nothing behind the 0x03, so a further read must find the line
            // empty.
            const bool idle = ReadCommBlock(nullptr, block, 8, kPort) == 0;
            // Closed before the verdict, so a failed conversation does not leave the port open for
            // the next run.
            CloseConnection(nullptr, kPort);
            if (!wrote || !read || !idle) {
              return AssertionFailure()
                     << "wrote " << wrote << ", read " << read << ", idle " << idle;
            }
            return AssertionSuccess();
          }};
}

}  // namespace zepra::soak
