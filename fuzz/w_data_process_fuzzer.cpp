// wDataProcess against a hostile framed host on the fake sockets: every socket closed once
// and every start of the socket library stopped, nothing written past the 1025-byte reply
// buffer, the result 0 or 1, and 1 only after the host's ENQ and with a whole reply frame
// in the buffer: bytes the host sent, in a row, ending by the frame's end rule, whose
// CRC-16 matches, and nothing written behind it.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/support/fake_platforms.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/guarded_buffer.h"
#include "fuzz/support/host_script.h"
#include "tools/common/approval_wire.h"
#include "tools/common/framed_wire.h"
#include "zepra.h"

namespace {

using zepra::fuzz::FakeHostLine;
using zepra::fuzz::GuardedBuffer;
using zepra::fuzz::HostScript;
using zepra::fuzz::PlayHostScript;
using zepra::fuzz::ReadHostScript;

using zepra::tools::kEnq;
using zepra::tools::kNak;

constexpr std::size_t kReplyBufferSize = zepra::tools::kLongestReceive;
constexpr unsigned char kUntouched = 'u';

// The requests the variant picks: the tests' one, the shortest, the longest, and two that
// are refused before anything is sent (empty, and one byte too long).
const std::string kRequests[] = {"123456789", "A", std::string(1022, 'R'), "",
                                 std::string(1023, 'R')};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zepra::fuzz::StopAtFakeFailures();
  const HostScript script = ReadHostScript(data, size);
  const std::string& request = kRequests[script.variant % std::size(kRequests)];
  GuardedBuffer reply(kReplyBufferSize, kUntouched);
  int result = 0;
  {
    FakeHostLine line;
    PlayHostScript(script, line.calls, line.network.sockets);
    result = wDataProcess("10.0.0.1", 7000, request.c_str(), reply.chars());
    FUZZ_REQUIRE_RESULT(line.network.sockets.Balanced());
  }
  FUZZ_REQUIRE_NO_FAKE_FAILURE();
  FUZZ_REQUIRE(reply.GuardIntact());
  FUZZ_REQUIRE(result == 0 || result == 1);
  if (result == 1) {
    const std::string& host = script.hostBytes;
    const std::string contents = reply.Contents();
    const std::size_t n = zepra::tools::FrameLength(contents);
    FUZZ_REQUIRE(!host.empty() && host[0] == kEnq);
    FUZZ_REQUIRE(n >= 3 && contents[0] != kNak);
    FUZZ_REQUIRE(zepra::tools::FrameCheckMatches(std::string_view(contents).substr(0, n)));
    FUZZ_REQUIRE(host.find(contents.substr(0, n)) != std::string::npos);
    FUZZ_REQUIRE(reply.UntouchedFrom(n, kUntouched));
  }
  return 0;
}
