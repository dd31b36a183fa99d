// The trace reads a caller's text no further than the call itself may: each text argument
// ends right before an unreadable page, and every call gives the same result and the same
// bytes with the trace off and on. A text that the call refuses unread past its bound
// (a framed request with no zero byte among its 1,023 bytes) is refused with the trace on
// too, not read on into the page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/guard_page.h"
#include "tests/support/settlement_host.h"
#include "tests/trace/traced_platform.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

constexpr char kHost[] = "127.0.0.1";

// A text with its zero byte, ending at the page.
std::string Terminated(std::string text) { return text.append(1, '\0'); }

struct ArgumentCase {
  const char* what;
  // Makes the call with the argument at `guarded` (placed by the case itself) and returns
  // what the caller sees: the result and the bytes written for it.
  std::function<std::string(TracedPlatform&, GuardPage&)> call;
  const char* traced;  // a fragment of the call line
};

std::string Outcome(int result, const std::string& written) {
  return std::to_string(result) + " " + written;
}

std::string Approval(TracedPlatform& p, const char* host, const char* request) {
  p.sockets.PeerSends("REPLY 0000\x03");
  p.sockets.PeerSends("\x04");
  std::string reply(1100, '\0');
  const int result = DataProcess(host, 9001, request, reply.data());
  return Outcome(result, reply.c_str());
}

std::string Framed(TracedPlatform& p, const char* host, const char* request) {
  p.sockets.PeerSends("\x05");
  p.sockets.PeerSends("\x02REPLY 0000\x03\xCE\x76");
  std::string reply(1100, '\0');
  const int result = wDataProcess(host, 9002, request, reply.data());
  return Outcome(result, reply.c_str());
}

std::string Open(const char* parity, const char* stopBits) {
  return Outcome(OpenConnection(kWindow, 3, 9600, 8, parity, stopBits), "");
}

std::string Send(TracedPlatform& p, const char* host, const char* path) {
  p.files.contents["settle.dat"] = "";
  for (const char* code : {"FT12", "FT12", "FT13"}) {
    p.sockets.PeerSends(settlement::HostMessage(code));
  }
  std::string result(600, '\0');
  return Outcome(
      EDISendDataProcess(host, 9003, "ZEPRA12345", path, "E..20261222", result.data()),
      result.c_str());
}

std::string Receive(TracedPlatform& p, const char* host, const char* path) {
  p.sockets.PeerSends(settlement::HostMessage("FR13"));
  std::string result(600, '\0');
  return Outcome(
      EDIRecvDataProcess(host, 9003, "ZEPRA12345", path, "E..20261222", result.data()),
      result.c_str());
}

const std::string kLongRequest(1023, 'A');  // one byte more than a frame takes, no end

const ArgumentCase kCases[] = {
    {"DataProcess hostAddress",
     [](TracedPlatform& p, GuardPage& g) {
       return Approval(p, g.Place(Terminated(kHost)), "9000 REQUEST");
     },
     "hostAddress=\"127.0.0.1\""},
    {"DataProcess requestText",
     [](TracedPlatform& p, GuardPage& g) {
       return Approval(p, kHost, g.Place(Terminated("9000 REQUEST")));
     },
     "requestText=\"9000 REQUEST\""},
    {"wDataProcess hostAddress",
     [](TracedPlatform& p, GuardPage& g) {
       return Framed(p, g.Place(Terminated(kHost)),
                     "\x02"
                     "0200");
     },
     "hostAddress=\"127.0.0.1\""},
    {"wDataProcess requestText",
     [](TracedPlatform& p, GuardPage& g) {
       return Framed(p, kHost,
                     g.Place(Terminated("\x02"
                                        "0200")));
     },
     "requestText=\"<STX>0200\""},
    {"wDataProcess requestText without an end within its bound",
     [](TracedPlatform& p, GuardPage& g) { return Framed(p, kHost, g.Place(kLongRequest)); },
     "AAAA\" (no zero byte within 1023 bytes)"},
    {"OpenConnection parity, one letter",
     [](TracedPlatform&, GuardPage& g) { return Open(g.Place("N"), "1"); },
     "parity=\"N\", stopBits=\"1\""},
    {"OpenConnection stopBits 1.5",
     [](TracedPlatform&, GuardPage& g) { return Open("E", g.Place("1.5")); },
     "parity=\"E\", stopBits=\"1.5\""},
    {"OpenConnection stopBits 2",
     [](TracedPlatform&, GuardPage& g) { return Open("N", g.Place("2")); }, "stopBits=\"2\""},
    {"OpenConnection stopBits 1 and another byte",
     [](TracedPlatform&, GuardPage& g) { return Open("N", g.Place("1x")); }, "stopBits=\"1x\""},
    {"EDISendDataProcess hostAddress",
     [](TracedPlatform& p, GuardPage& g) {
       return Send(p, g.Place(Terminated(kHost)), "settle.dat");
     },
     "hostAddress=\"127.0.0.1\""},
    {"EDISendDataProcess filePath",
     [](TracedPlatform& p, GuardPage& g) {
       return Send(p, kHost, g.Place(Terminated("settle.dat")));
     },
     "filePath=\"settle.dat\""},
    {"EDIRecvDataProcess hostAddress",
     [](TracedPlatform& p, GuardPage& g) {
       return Receive(p, g.Place(Terminated(kHost)), "fetched.dat");
     },
     "hostAddress=\"127.0.0.1\""},
    {"EDIRecvDataProcess filePath",
     [](TracedPlatform& p, GuardPage& g) {
       return Receive(p, kHost, g.Place(Terminated("fetched.dat")));
     },
     "filePath=\"fetched.dat\""},
};

TEST(TraceArgumentReads, EveryTextArgumentEndingAtAnUnreadablePage) {
  for (const ArgumentCase& c : kCases) {
    SCOPED_TRACE(c.what);
    GuardPage guard;
    std::string untraced;
    {
      TracedPlatform platform(nullptr);
      untraced = c.call(platform, guard);
    }
    TracedPlatform platform;
    EXPECT_EQ(c.call(platform, guard), untraced);
    EXPECT_NE(platform.output.Text().find(c.traced), std::string::npos)
        << platform.output.Text();
  }
}

// The refusal of the bounded request is the call's own: the same text with the trace off.
TEST(TraceArgumentReads, AFramedRequestWithoutAnEndIsRefusedUnread) {
  GuardPage guard;
  TracedPlatform platform;
  EXPECT_EQ(Framed(platform, kHost, guard.Place(kLongRequest)), "0 Host Send Error");
}

}  // namespace
}  // namespace zepra::testing
