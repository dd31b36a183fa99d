// VBReadComm, ReadComm and ReadCommBlock against a hostile terminal on the fake serial
// port: nothing written past the target's documented size, a message counted up to its
// first ETX (a received 0xFF is no byte), the ACK written after a message with its ETX and
// never otherwise, a block read handing out exactly the bytes it took, the port closed.
//
// Byte 0 chooses the call in bits 0 and 1 (0 VBReadComm, 1 ReadComm, 2 and 3
// ReadCommBlock), and the terminal's bytes end with an ETX unless bits 2 to 4 are all set
// (VBReadComm then waits out its idle limit, which is slow, so only one input in eight
// does); byte 1 is ReadCommBlock's maximum (0 to 127, or 16 times the value above 127);
// byte 2 scripts the first four reads, two bits each (at once, failing at once, pending,
// pending then failing); the rest is what the terminal sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fake_platforms.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/guarded_buffer.h"
#include "zepra.h"

namespace {

using zepra::fuzz::FakeTerminalLine;
using zepra::fuzz::GuardedBuffer;
using zepra::fuzz::StopAtFakeFailures;
using Kind = zepra::testing::FakeOperation::Kind;

constexpr int kMessageCapacity = 1024;  // the readers' message areas, the ETX included
constexpr unsigned char kEtx = 0x03, kAck = 0x06, kNoByte = 0xFF;
constexpr unsigned char kUntouched = 0xEE;
constexpr std::size_t kLongestInput = 4096;

ZEPRA_WINDOW const kWindow = reinterpret_cast<ZEPRA_WINDOW>(0x5EED);

// The count a message reader returns for the terminal's bytes: up to the first ETX among
// the bytes that are not 0xFF, or -1 when the area fills first or no ETX comes.
int MessageCount(const std::vector<unsigned char>& bytes) {
  int count = 0;
  for (const unsigned char b : bytes) {
    if (b == kNoByte) continue;
    ++count;
    if (b == kEtx) return count;
    if (count == kMessageCapacity) return -1;
  }
  return -1;
}

void ScriptReads(unsigned char plan, zepra::testing::FakeDevice& device) {
  static constexpr Kind kKinds[] = {Kind::kAtOnce, Kind::kFailAtOnce, Kind::kPending,
                                    Kind::kPendingThenFail};
  for (int read = 0; read < 4; ++read) {
    const Kind kind = kKinds[(plan >> (2 * read)) & 3];
    device.reads.push_back(
        {kind, zepra::platform::kErrorIoDevice, kind == Kind::kPending ? 1 : 0});
  }
}

void CheckVbReadComm(FakeTerminalLine& line, const std::vector<unsigned char>& sent) {
  GuardedBuffer target(kMessageCapacity, kUntouched);
  const int count = VBReadComm(kWindow, FakeTerminalLine::kPort, target.chars());
  FUZZ_REQUIRE(target.GuardIntact());
  FUZZ_REQUIRE(count == MessageCount(sent));
  if (count < 0) {
    FUZZ_REQUIRE(target.UntouchedFrom(0, kUntouched) && line.device.output.empty());
    return;
  }
  FUZZ_REQUIRE(target.UntouchedFrom(static_cast<std::size_t>(count), kUntouched));
  FUZZ_REQUIRE(line.device.output == std::vector<unsigned char>{kAck});
}

void CheckReadCommBlock(int maximum, const std::vector<unsigned char>& sent) {
  // At least 4 bytes, and at least the maximum.
  const auto size = static_cast<std::size_t>(std::max(maximum, 4));
  GuardedBuffer buffer(size, kUntouched);
  const int count = ReadCommBlock(kWindow, buffer.chars(), maximum, FakeTerminalLine::kPort);
  FUZZ_REQUIRE(buffer.GuardIntact());
  FUZZ_REQUIRE(count >= 0 && count <= maximum &&
               static_cast<std::size_t>(count) <= sent.size());
  const std::string contents = buffer.Contents();
  FUZZ_REQUIRE(
      std::equal(sent.begin(), sent.begin() + count, contents.begin(),
                 [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
  for (std::size_t i = static_cast<std::size_t>(count); i < 4; ++i)
    FUZZ_REQUIRE(buffer[i] == 0);
  FUZZ_REQUIRE(buffer.UntouchedFrom(std::max<std::size_t>(static_cast<std::size_t>(count), 4),
                                    kUntouched));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StopAtFakeFailures();
  if (size < 3 || size > kLongestInput) return 0;
  const int call = data[0] & 0x03;
  const int maximum = data[1] < 128 ? data[1] : (data[1] - 128) * 16;
  std::vector<unsigned char> sent(data + 3, data + size);
  // ReadComm would wait out its whole idle limit (100 times VBReadComm's) for a message
  // without an ETX, so its terminal always ends with one.
  if (call == 1 || (data[0] & 0x1C) != 0x1C) sent.push_back(kEtx);
  {
    FakeTerminalLine line;
    FUZZ_REQUIRE(OpenConnection(kWindow, FakeTerminalLine::kPort, 9600, 8, "N", "1") != 0);
    line.device.input.assign(sent.begin(), sent.end());
    ScriptReads(data[2], line.device);
    switch (call) {
      case 0:
        CheckVbReadComm(line, sent);
        break;
      case 1:
        FUZZ_REQUIRE(ReadComm(kWindow, FakeTerminalLine::kPort, nullptr) == MessageCount(sent));
        FUZZ_REQUIRE(line.device.output.empty());
        break;
      default:  // 2 and 3
        CheckReadCommBlock(maximum, sent);
        FUZZ_REQUIRE(line.device.output.empty());
        break;
    }
    FUZZ_REQUIRE(CloseConnection(kWindow, FakeTerminalLine::kPort) == 1);
    FUZZ_REQUIRE(line.serial.OpenHandles().empty());
  }
  FUZZ_REQUIRE_NO_FAKE_FAILURE();
  return 0;
}
