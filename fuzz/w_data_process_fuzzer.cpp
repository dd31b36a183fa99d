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
#include "zepra.h"

namespace {

using zepra::fuzz::FakeHostLine;
using zepra::fuzz::GuardedBuffer;
using zepra::fuzz::HostScript;
using zepra::fuzz::PlayHostScript;
using zepra::fuzz::ReadHostScript;

constexpr std::size_t kReplyBufferSize = 1025;
constexpr unsigned char kUntouched = 'u';
constexpr unsigned char kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06, kLf = 0x0A,
                        kNak = 0x15;

// The requests the variant picks: the tests' one, the shortest, the longest, and two that
// are refused before anything is sent (empty, and one byte too long).
const std::string kRequests[] = {"123456789", "A", std::string(1022, 'R'), "",
                                 std::string(1023, 'R')};

std::uint16_t BitwiseCrc16(const unsigned char* data, std::size_t length) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// The length of the frame at the start of `bytes`: it ends at EOT, ENQ, ACK, LF or NAK, or
// two bytes after an ETX, or after 1025 bytes.
std::size_t FrameLength(const std::string& bytes) {
  for (std::size_t n = 1; n <= kReplyBufferSize; ++n) {
    const auto last = static_cast<unsigned char>(bytes[n - 1]);
    if (last == kEot || last == kEnq || last == kAck || last == kLf || last == kNak) return n;
    if (n >= 3 && static_cast<unsigned char>(bytes[n - 3]) == kEtx) return n;
  }
  return kReplyBufferSize;
}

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
    const std::size_t n = FrameLength(contents);
    FUZZ_REQUIRE(!host.empty() && static_cast<unsigned char>(host[0]) == kEnq);
    FUZZ_REQUIRE(n >= 3 && static_cast<unsigned char>(contents[0]) != kNak);
    const auto* frame = reinterpret_cast<const unsigned char*>(contents.data());
    FUZZ_REQUIRE(BitwiseCrc16(frame + 1, n - 3) == (frame[n - 2] << 8 | frame[n - 1]));
    FUZZ_REQUIRE(host.find(contents.substr(0, n)) != std::string::npos);
    FUZZ_REQUIRE(reply.UntouchedFrom(n, kUntouched));
  }
  return 0;
}
