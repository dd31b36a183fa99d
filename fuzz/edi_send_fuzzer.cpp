// EDISendDataProcess against a hostile settlement host on the fake sockets, with the file
// in memory: every socket closed once and every start of the socket library stopped, the
// file closed and never changed, resultText written within its 33 bytes, the result 0 or 1.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fake_platforms.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/host_script.h"
#include "fuzz/support/settlement_call.h"
#include "tests/support/settlement_data.h"
#include "zepra.h"

namespace {

using zepra::fuzz::FakeSettlementLine;
using zepra::fuzz::HostScript;
using zepra::fuzz::PlayHostScript;
using zepra::fuzz::ReadHostScript;
using zepra::fuzz::SettlementCall;

constexpr char kPath[] = "settle.dat";
// The file-open text of this path (17 bytes more) is shorter than the longest fixed text.
constexpr int kLongestFile = 13;  // records: two whole blocks and one more

// The file the variant picks: 0 to 13 whole records, none at all, or lines that are not
// whole records (one ending in LF alone, one 30 bytes short).
bool FileFor(unsigned char variant, std::string* file) {
  const int pick = variant % (kLongestFile + 3);
  if (pick <= kLongestFile) {
    *file = zepra::testing::SettlementFile(pick);
    return true;
  }
  if (pick == kLongestFile + 1) return false;
  const std::string line = zepra::testing::SettlementLine(0);
  *file = line.substr(0, 150) + "\n" + line.substr(30);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zepra::fuzz::StopAtFakeFailures();
  const HostScript script = ReadHostScript(data, size);
  SettlementCall call;
  std::string file;
  const bool fileExists = FileFor(script.variant, &file);
  int result = 0;
  {
    FakeSettlementLine line;
    if (fileExists) line.files.contents[kPath] = file;
    PlayHostScript(script, line.calls, line.network.sockets);
    result = call.Run(EDISendDataProcess, kPath);
    FUZZ_REQUIRE_RESULT(line.network.sockets.Balanced());
    FUZZ_REQUIRE(line.files.openFiles() == 0);
    FUZZ_REQUIRE(line.files.contents.count(kPath) == (fileExists ? 1u : 0u));
    FUZZ_REQUIRE(!fileExists || line.files.contents[kPath] == file);
  }
  FUZZ_REQUIRE_NO_FAKE_FAILURE();
  FUZZ_REQUIRE(call.ResultTextInBounds());
  FUZZ_REQUIRE(result == 0 || result == 1);
  return 0;
}
