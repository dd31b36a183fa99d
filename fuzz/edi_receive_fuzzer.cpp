// EDIRecvDataProcess against a hostile settlement host on the fake sockets, with the file
// in memory: every socket closed once and every start of the socket library stopped, the
// file closed, what it held before kept, resultText written within its 33 bytes, the
// result 0 or 1; and while the host's data blocks carry whole records (150 bytes without
// NUL, CR or LF, then LF, as many as the block's two-digit count says, six at most) the
// file grows only by whole 152-byte lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fake_platforms.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/host_script.h"
#include "fuzz/support/settlement_call.h"
#include "tests/support/settlement_data.h"
#include "tools/common/settlement_wire.h"
#include "zepra.h"

namespace {

using zepra::fuzz::FakeSettlementLine;
using zepra::fuzz::HostScript;
using zepra::fuzz::PlayHostScript;
using zepra::fuzz::ReadHostScript;
using zepra::fuzz::SettlementCall;

using zepra::tools::kBlockCountOffset;
using zepra::tools::kBlockRecordLength;
using zepra::tools::kFileLineLength;
using zepra::tools::kRecordAreaOffset;
using zepra::tools::kRecordDataLength;
using zepra::tools::kRecordsPerBlock;
using zepra::tools::kSettlementMessageLength;

constexpr char kPath[] = "fetched.dat";

bool IsLineBreakOrNul(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// 150 bytes of data without NUL, CR or LF, then `end`.
bool IsWholeRecord(const std::string& text, std::size_t at, const std::string& end) {
  return std::none_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                      text.begin() + static_cast<std::ptrdiff_t>(at + kRecordDataLength),
                      IsLineBreakOrNul) &&
         text.compare(at + kRecordDataLength, end.size(), end) == 0;
}

// Whether every data block that the library may take from the host's bytes (the "FR12"
// messages before any other) carries whole records only.
bool HostBlocksAreWhole(const std::string& host) {
  for (std::size_t at = 0; at + kSettlementMessageLength <= host.size();
       at += kSettlementMessageLength) {
    const std::string message = host.substr(at, kSettlementMessageLength);
    if (zepra::tools::CodeOf(message) != "FR12") return true;
    const char tens = message[kBlockCountOffset], ones = message[kBlockCountOffset + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
    const std::size_t records =
        std::min<std::size_t>((tens - '0') * 10 + (ones - '0'), kRecordsPerBlock);
    for (std::size_t r = 0; r < records; ++r) {
      if (!IsWholeRecord(message, kRecordAreaOffset + r * kBlockRecordLength, "\n")) {
        return false;
      }
    }
  }
  return true;
}

bool WholeLines(const std::string& bytes) {
  if (bytes.size() % kFileLineLength != 0) return false;
  for (std::size_t at = 0; at < bytes.size(); at += kFileLineLength) {
    if (!IsWholeRecord(bytes, at, "\r\n")) return false;
  }
  return true;
}

// The file the variant picks: none yet, two lines already, or empty.
bool FileFor(unsigned char variant, std::string* file) {
  switch (variant % 3) {
    case 0:
      return false;
    case 1:
      *file = zepra::testing::SettlementFile(2, 100);
      return true;
    default:
      file->clear();
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zepra::fuzz::StopAtFakeFailures();
  const HostScript script = ReadHostScript(data, size);
  SettlementCall call;
  std::string before;
  const bool fileExists = FileFor(script.variant, &before);
  std::string after;
  int result = 0;
  {
    FakeSettlementLine line;
    if (fileExists) line.files.contents[kPath] = before;
    PlayHostScript(script, line.calls, line.network.sockets);
    result = call.Run(EDIRecvDataProcess, kPath);
    FUZZ_REQUIRE_RESULT(line.network.sockets.Balanced());
    FUZZ_REQUIRE(line.files.openFiles() == 0);
    const auto file = line.files.contents.find(kPath);
    if (file != line.files.contents.end()) after = file->second;
    FUZZ_REQUIRE(file != line.files.contents.end() || !fileExists);
  }
  FUZZ_REQUIRE_NO_FAKE_FAILURE();
  FUZZ_REQUIRE(call.ResultTextInBounds());
  FUZZ_REQUIRE(result == 0 || result == 1);
  FUZZ_REQUIRE(after.compare(0, before.size(), before) == 0);
  if (HostBlocksAreWhole(script.hostBytes))
    FUZZ_REQUIRE(WholeLines(after.substr(before.size())));
  return 0;
}
