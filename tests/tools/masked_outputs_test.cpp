// No masked number can be recovered from what the transcripts, the taps' captures and the
// zepra command show beside it: for cases of the masking corpus in frames (with their
// CRC-16) and terminal messages (with their LRC), every text that masking cannot tell from
// the real one gives the same transcript entry, text and JSON, the same packet bytes and
// comment in a capture (whose lengths and checksums follow from them), and the same output
// of the command.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

#include "tests/trace/masking_corpus.h"
#include "tools/common/capture_file.h"
#include "tools/common/check_codes.h"
#include "tools/common/transcript.h"
#include "tools/zepra_cli/cli_output.h"

namespace zepra::tools::testing {
namespace {

constexpr std::uint32_t kSeed = 20260107;
constexpr int kCasesPerKind = 25;
constexpr int kLookAlikes = 8;

std::string Framed(const std::string& text) {
  const std::string body = "\x02" + text + "\x03";
  const std::uint16_t check = Crc16Xmodem(std::string_view(body).substr(1));
  return body + static_cast<char>(check >> 8) + static_cast<char>(check & 0xFF);
}

std::string WithLrc(const std::string& text) {
  const std::string body = "\x02" + text + "\x03";
  return body + static_cast<char>(XorOf(std::string_view(body).substr(1)));
}

// The entries of both messages in one transcript format, their times taken out.
std::string TranscriptOf(const std::string& text, TranscriptFormat format) {
  std::FILE* file = std::tmpfile();  // gone when closed
  {
    Transcript transcript(file, KoreanCode::kCp949, format);
    transcript.Message("framed#1", "host -> library", Framed(text), 2);
    transcript.Message("terminal", "library -> terminal", WithLrc(text), 1);
  }
  std::string written;
  std::rewind(file);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    written.append(chunk, got);
  }
  std::fclose(file);
  static const std::regex kTimes(R"(\[[^\]]*\] |"time":"[^"]*",)");
  return std::regex_replace(written, kTimes, "");
}

// A message's packet in a capture: its bytes and its comment.
std::string CapturedOf(const std::string& message, std::size_t checkBytes) {
  SplitMessage split{message, checkBytes};
  const CapturedMessage captured = CaptureOf(split, MessageKind::kText, false);
  return captured.bytes + "|" + captured.comment + "\n";
}

std::string OutputsOf(const std::string& text) {
  const cli::OutputMode mode{};
  return CapturedOf(Framed(text), 2) + CapturedOf(WithLrc(text), 1) +
         TranscriptOf(text, TranscriptFormat::kText) +
         TranscriptOf(text, TranscriptFormat::kJsonLines) +
         cli::BytesText("reply frame", Framed(text), mode, 2) +
         cli::BytesJson(Framed(text), mode, 2);
}

TEST(MaskedOutputs, TranscriptsAndTheCommandShowNothingThatTellsTheHiddenDigits) {
  int compared = 0;
  std::map<std::string, int> perKind;
  for (const zepra::testing::masking::CardCase& c :
       zepra::testing::masking::CardCases(kSeed, 200)) {
    const auto lookAlikes = zepra::testing::masking::LookAlikes(
        c, kSeed + static_cast<std::uint32_t>(compared), kLookAlikes);
    if (lookAlikes.empty() || perKind[c.kind]++ >= kCasesPerKind) continue;
    const std::string real = OutputsOf(c.text);
    for (const std::string& other : lookAlikes) {
      ASSERT_EQ(OutputsOf(other), real) << c.kind << ": " << c.text;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 2 * kCasesPerKind * kLookAlikes);
}

}  // namespace
}  // namespace zepra::tools::testing
