// No masked number can be recovered from what the trace shows beside it: for cases of the
// masking corpus in frames (with their CRC-16) and terminal messages (with their LRC), and
// in the check-code exports, every text that masking cannot tell from the real one gives
// the very same trace line. A check code of the clear data shown beside the masked data
// would tell them apart.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "checkcode/crc16.h"
#include "checkcode/lrc.h"
#include "tests/trace/masking_corpus.h"
#include "tests/trace/traced_platform.h"
#include "trace/library_trace.h"
#include "zepra.h"

namespace zepra::testing {
namespace {

constexpr std::uint32_t kSeed = 20260106;
constexpr int kCasesPerKind = 25;
constexpr int kLookAlikes = 8;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string Framed(const std::string& text) {
  const std::string body = "\x02" + text + "\x03";
  const std::uint16_t check =
      checkcode::ComputeCrc16(Bytes(body) + 1, static_cast<int>(body.size()) - 1);
  return body + static_cast<char>(check >> 8) + static_cast<char>(check & 0xFF);
}

std::string WithLrc(const std::string& text) {
  const std::string body = "\x02" + text + "\x03";
  // The XOR of the bytes after the first.
  return body + static_cast<char>(
                    checkcode::ComputeLrc(Bytes(body), static_cast<int>(body.size()) - 1));
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return hex;
}

// The trace lines one text gives: as a host frame, as a terminal message, and in the three
// check-code exports with the check of the clear text.
std::string TraceOf(TracedPlatform& platform, const std::string& text) {
  platform.output.appends.clear();
  const std::string frame = Framed(text);
  trace::HostMessage(trace::Direction::kReceived, Bytes(frame), frame.size(),
                     trace::Masking::kFreeText, trace::CheckCode::kCrc16);
  const std::string message = WithLrc(text);
  trace::SerialMessage(3, trace::Direction::kSent, Bytes(message), message.size(),
                       trace::CheckCode::kLrc);
  const unsigned char high = static_cast<unsigned char>(frame[frame.size() - 2]);
  const unsigned char low = static_cast<unsigned char>(frame.back());
  Check_CRC(&high, &low, Bytes(frame) + 1, static_cast<int>(frame.size()) - 3);
  std::string hex = HexOf(text);
  unsigned char highOut = 0, lowOut = 0;
  make_CRC(&highOut, &lowOut, hex.data(), static_cast<int>(text.size()));
  char lrc[2] = {};
  Check_LRC(text.data(), static_cast<int>(text.size()), lrc);
  return platform.output.Text();
}

TEST(MaskedOutputs, TheTraceShowsNothingThatTellsTheHiddenDigits) {
  TracedPlatform platform;
  int compared = 0;
  std::map<std::string, int> perKind;
  for (const masking::CardCase& c : masking::CardCases(kSeed, 200)) {
    const auto lookAlikes =
        masking::LookAlikes(c, kSeed + static_cast<std::uint32_t>(compared), kLookAlikes);
    if (lookAlikes.empty() || perKind[c.kind]++ >= kCasesPerKind) continue;
    const std::string real = TraceOf(platform, c.text);
    for (const std::string& other : lookAlikes) {
      ASSERT_EQ(TraceOf(platform, other), real) << c.kind << ": " << c.text;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2 * kCasesPerKind * kLookAlikes);
}

}  // namespace
}  // namespace zepra::testing
