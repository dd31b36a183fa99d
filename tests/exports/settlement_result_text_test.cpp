// Result texts: every host result code's code page 949 text and byte count, the fixed
// texts, and the file-open text cut to its 512-byte area.
#include "exports/settlement_result_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exports/settlement_texts.h"

#if !defined(_WIN32)
#include <iconv.h>
#endif

namespace zepra::exports {
namespace {

struct KoreanText {
  const char* code;
  const char* utf8;
  std::size_t bytes;
};

const KoreanText kExpected[] = {
    {"0001", "파일의 Size 상이", 16},
    {"0002", "수신 요청한 파일이 존재하지 않음", 32},
    {"0003", "전송중 장애", 11},
    {"0004", "TIMEOUT발생(수신)", 17},
    {"0005", "동일 송수신 전문 3회 이상 시도", 30},
    {"0006", "기타 전문 수신함(오류전문)", 26},
    {"0008", "기 수신 파일 재수신 요청시", 26},
    {"0009", "기타 에러시", 11},
    {"0012", "기 전송 파일 재전송시", 21},
    {"0013", "파일 전송중 통신 에러시", 23},
    {"0014", "청구작업시 작업일 Setting 에러", 30},
};
constexpr const char* kOtherUtf8 = "청구작업시 에러";

std::string ResultFor(const char* code) {
  const auto text = ResultCodeText(reinterpret_cast<const unsigned char*>(code));
  return std::string(text);
}

TEST(ResultCodeTable, EveryCodeHasItsByteCount) {
  ASSERT_EQ(std::size(ResultCodeTable), std::size(kExpected));
  for (const auto& expected : kExpected) {
    EXPECT_EQ(ResultFor(expected.code).size(), expected.bytes) << expected.code;
  }
  EXPECT_EQ(kOtherResultText.size(), 15u);
  EXPECT_EQ(kSendComplete.size(), 12u);
  EXPECT_EQ(kReceiveComplete.size(), 15u);
  EXPECT_EQ(kReceiveComplete.back(), '\0');
}

TEST(ResultCodeTable, CodesWithoutEntryGetTheClaimRunText) {
  for (const char* code : {"0007", "0010", "0011", "0000", "0015", "    ", "ABCD", "0001"}) {
    const bool known = std::strcmp(code, "0001") == 0;
    EXPECT_EQ(ResultFor(code) == std::string(kOtherResultText), !known) << code;
  }
  const unsigned char withNul[4] = {'0', '0', '0', '\0'};
  EXPECT_EQ(ResultCodeText(withNul), kOtherResultText);
}

TEST(ResultCodeTable, WritesOnlyTheTextsBytes) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  WriteResultText(buffer, ResultCodeText(reinterpret_cast<const unsigned char*>("0002")));
  EXPECT_EQ(std::string(buffer, 32), ResultFor("0002"));
  EXPECT_EQ(std::string(buffer + 32, 32), std::string(32, '#'));
}

#if !defined(_WIN32)
// The UTF-8 text of the comment, converted by the system's iconv to code page 949.
std::string ToCodePage949(const char* utf8) {
  iconv_t converter = iconv_open("CP949", "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  char input[128];
  std::strcpy(input, utf8);
  char output[128];
  char* in = input;
  char* out = output;
  std::size_t inLeft = std::strlen(input), outLeft = sizeof output;
  EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(converter);
  return std::string(output, sizeof output - outLeft);
}

TEST(ResultCodeTable, BytesAreTheCodePage949OfTheKoreanTexts) {
  for (const auto& expected : kExpected) {
    EXPECT_EQ(ResultFor(expected.code), ToCodePage949(expected.utf8)) << expected.code;
  }
  EXPECT_EQ(std::string(kOtherResultText), ToCodePage949(kOtherUtf8));
  EXPECT_EQ(std::string(kSendComplete), ToCodePage949("파일전송완료"));
  EXPECT_EQ(std::string(kReceiveComplete), ToCodePage949("파일 수신 완료") + '\0');
}
#endif

TEST(ResultText, FixedTextsHaveTheirByteCounts) {
  const struct {
    std::string_view text;
    std::size_t bytes;
  } cases[] = {{kSocketStartError, 18}, {kOpenSocketError, 17},  {kHostSendError, 15},
               {kGoAheadTimeOut, 33},   {kGoAheadError, 15},     {kSendDoneTimeOut, 21},
               {kSendDoneError, 15},    {kHostBlockTimeOut, 33}, {kHostBlockError, 15},
               {kFileReadError, 15},    {kFileWriteError, 16},   {kFileTooLarge, 14}};
  for (const auto& c : cases) EXPECT_EQ(c.text.size(), c.bytes) << c.text;
}

TEST(ResultText, FileOpenErrorCarriesThePathAndNoTerminator) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  DetailedText detail;
  WriteResultText(buffer, detail.FileOpenError("C:\\EDI\\A.DAT"));
  const std::string expected = "File Open Error(C:\\EDI\\A.DAT)";
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
  EXPECT_EQ(buffer[expected.size()], '#');
}

// The line numbers of a file that can be sent run up to 1,000,000 (the piece after 999,999
// whole lines): the longest text still fits the 33 bytes every caller provides.
TEST(ResultText, FileFormatErrorNamesTheLineAndHasNoTerminator) {
  const struct {
    std::int64_t line;
    std::string text;
  } cases[] = {{1, "File Format Error(line 1)"},
               {10, "File Format Error(line 10)"},
               {152, "File Format Error(line 152)"},
               {1000000, "File Format Error(line 1000000)"}};
  for (const auto& c : cases) {
    std::string buffer(64, '#');
    DetailedText detail;
    WriteResultText(buffer.data(), detail.FileFormatError(c.line));
    EXPECT_EQ(buffer.substr(0, buffer.find('#')), c.text);
    EXPECT_LE(c.text.size(), 33u);
  }
}

TEST(ResultText, FileOpenErrorFitsIts512ByteAreaWhateverThePath) {
  for (std::size_t pathLength : {493u, 494u, 495u, 511u, 4000u}) {
    const std::string path(pathLength, 'p');
    std::string buffer(5000, '#');
    DetailedText detail;
    WriteResultText(buffer.data(), detail.FileOpenError(path.c_str()));
    const std::size_t written = std::min<std::size_t>(17 + pathLength, 511);
    EXPECT_EQ(buffer.substr(0, 16), "File Open Error(") << pathLength;
    EXPECT_EQ(buffer[written - 1], ')') << pathLength;
    EXPECT_EQ(buffer.substr(16, written - 17), std::string(written - 17, 'p')) << pathLength;
    EXPECT_EQ(buffer.find_first_not_of('#', written), std::string::npos) << pathLength;
  }
}

}  // namespace
}  // namespace zepra::exports
