// Korean texts of the tools: code page 949 constants against their UTF-8, and conversions.
#include "tools/common/korean_text.h"

#include <gtest/gtest.h>

#include "tools/common/approval_wire.h"
#include "tools/common/transcript.h"

namespace zepra::tools {
namespace {

TEST(KoreanText, ReplyTextsAreTheirCodePage949Bytes) {
  EXPECT_EQ(Utf8ToKorean("정상승인", KoreanCode::kCp949), std::string(kApprovedText));
  EXPECT_EQ(Utf8ToKorean("승인거절", KoreanCode::kCp949), std::string(kDeclinedText));
}

TEST(KoreanText, BothCodesToUtf8) {
  EXPECT_EQ(KoreanToUtf8("\xB0\xA1"
                         "A",
                         KoreanCode::kCp949),
            "가A");
  EXPECT_EQ(KoreanToUtf8("\x88\x61"
                         "A",
                         KoreanCode::kJohab),
            "가A");
  EXPECT_EQ(Utf8ToKorean("가A", KoreanCode::kJohab), std::string("\x88\x61"
                                                                 "A"));
}

TEST(KoreanText, BytesThatAreNoCharacterShowAsHex) {
  // A lone lead byte at the end, and a byte that starts no character.
  EXPECT_EQ(KoreanToUtf8("A\xB0", KoreanCode::kCp949), "A\\xB0");
  EXPECT_EQ(KoreanToUtf8("\xFF"
                         "B",
                         KoreanCode::kCp949),
            "\\xFFB");
  EXPECT_EQ(Utf8ToKorean("\xF0\x9F\x98\x80", KoreanCode::kJohab), std::nullopt);  // an emoji
}

TEST(ReadableText, NamesControlBytesAndDecodesKorean) {
  EXPECT_EQ(ReadableText("\x02\xC1\xA4\xBB\xF3\x03\x01", KoreanCode::kCp949),
            "<STX>정상<ETX>\\x01");
}

}  // namespace
}  // namespace zepra::tools
