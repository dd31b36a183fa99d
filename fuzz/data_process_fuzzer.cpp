// DataProcess against a hostile approval host on the fake sockets: every socket closed
// once and every start of the socket library stopped, nothing written past the 1025-byte
// reply buffer, the result 0 or 1, and 1 only with the host's reply in the buffer as the
// host sent it, followed on the wire by its EOT.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/support/fake_platforms.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/guarded_buffer.h"
#include "fuzz/support/host_script.h"
#include "tools/common/approval_wire.h"
#include "zepra.h"

namespace {

using zepra::fuzz::FakeHostLine;
using zepra::fuzz::GuardedBuffer;
using zepra::fuzz::HostScript;
using zepra::fuzz::PlayHostScript;
using zepra::fuzz::ReadHostScript;

using zepra::tools::kEot;

constexpr std::size_t kReplyBufferSize = zepra::tools::kLongestReceive;
constexpr unsigned char kUntouched = 'u';

// The requests the variant picks: the two kinds with a failure record, a text-only one,
// one shorter than the record's 42-byte echo, and an empty one that is never sent.
const char* const kRequests[] = {
    "1200000012345601202612220123456789ABCDEFGHrest of it",
    "3000000012345601202612220123456789ABCDEFGHrest of it",
    "9000 text-only request",
    "2",
    "",
};

// The reply in the host's bytes: up to its first ETX, EOT, CR or LF, or its first 1025
// bytes, after which one byte is dropped. `answerAt`: where the answer to the ACK begins.
struct Reply {
  std::size_t length;
  std::size_t answerAt;
};

Reply ReplyIn(const std::string& bytes) {
  if (const auto end = zepra::tools::ApprovalReplyEnd(bytes)) return {*end, *end};
  return {kReplyBufferSize, kReplyBufferSize + 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zepra::fuzz::StopAtFakeFailures();
  const HostScript script = ReadHostScript(data, size);
  const char* request = kRequests[script.variant % std::size(kRequests)];
  GuardedBuffer reply(kReplyBufferSize, kUntouched);
  int result = 0;
  {
    FakeHostLine line;
    PlayHostScript(script, line.calls, line.network.sockets);
    result = DataProcess("10.0.0.1", 7000, request, reply.chars());
    FUZZ_REQUIRE_RESULT(line.network.sockets.Balanced());
  }
  FUZZ_REQUIRE_NO_FAKE_FAILURE();
  FUZZ_REQUIRE(reply.GuardIntact());
  FUZZ_REQUIRE(result == 0 || result == 1);
  if (result == 1) {
    const std::string& host = script.hostBytes;
    const Reply expected = ReplyIn(host);
    FUZZ_REQUIRE(reply.Contents().compare(0, expected.length, host, 0, expected.length) == 0);
    FUZZ_REQUIRE(reply.UntouchedFrom(expected.length, kUntouched));
    FUZZ_REQUIRE(expected.answerAt < host.size() && host[expected.answerAt] == kEot);
  }
  return 0;
}
