// The conversion tables against the system's code pages and Johab composition: every one
// of the 2401 codes in both directions, the rows worth naming, and every code without one.
#include "hangul/hangul_tables.h"

#include <gtest/gtest.h>

#include <set>

#include "hangul/hangul_code.h"
#include "hangul/johab_field_check.h"
#include "tests/hangul/code_page_reference.h"

namespace zepra::hangul {
namespace {

using testing::ComposeJohabSyllable;
using testing::KsToUnicode;
using testing::UnicodeToJohab;

int SyllableKsCode(int n) { return 0xB0A1 + (n / 94) * 256 + n % 94; }
int JamoKsCode(int k) { return 0xA4A1 + k; }

TEST(HangulTables, EverySyllableMatchesComposedJohabBothWays) {
  int lastJohab = 0;
  for (int n = 0; n < kSyllableCount; ++n) {
    const int ks = SyllableKsCode(n);
    const std::uint32_t unicode = KsToUnicode(ks);
    ASSERT_NE(unicode, 0u) << std::hex << "KS 0x" << ks << ": the system has no EUC-KR";
    const int johab = ComposeJohabSyllable(unicode);
    ASSERT_NE(johab, 0) << std::hex << "KS 0x" << ks << " is not a syllable";
    EXPECT_EQ(SyllableTable[static_cast<std::size_t>(n)], johab) << "entry " << n;
    EXPECT_EQ(ConvertHangulCode(kToJohab, ks), johab) << std::hex << "KS 0x" << ks;
    EXPECT_EQ(ConvertHangulCode(kToKsx1001, johab), ks) << std::hex << "Johab 0x" << johab;
    EXPECT_GT(johab, lastJohab) << "the binary search needs ascending entries, " << n;
    lastJohab = johab;
  }
}

// The system's Johab converter, for the syllables and for the letters, which composition
// does not cover.
TEST(HangulTables, EveryCodeMatchesTheSystemJohabConverter) {
  if (UnicodeToJohab(0xAC00) != 0x8861) GTEST_SKIP() << "no Johab converter on this system";
  for (int n = 0; n < kSyllableCount; ++n) {
    const int ks = SyllableKsCode(n);
    EXPECT_EQ(SyllableTable[static_cast<std::size_t>(n)], UnicodeToJohab(KsToUnicode(ks)))
        << "entry " << n;
  }
  for (int k = 0; k < kJamoCount; ++k) {
    const int ks = JamoKsCode(k);
    const int johab = UnicodeToJohab(KsToUnicode(ks));
    ASSERT_NE(johab, 0) << std::hex << "KS 0x" << ks;
    EXPECT_EQ(JamoTable[static_cast<std::size_t>(k)], johab) << "letter " << k;
    EXPECT_EQ(ConvertHangulCode(kToJohab, ks), johab) << std::hex << "KS 0x" << ks;
    EXPECT_EQ(ConvertHangulCode(kToKsx1001, johab), ks) << std::hex << "Johab 0x" << johab;
  }
}

// The letters' shape, wherever the system has no Johab converter: consonants with fill
// medial, the 19 that begin syllables as initials 2 to 20 in order, the 11 clusters as
// finals only, and the 21 vowels as the medials in order, all else fill.
TEST(HangulTables, LettersAreInitialsFinalsAndMedialsWithFillFields) {
  const std::set<int> finalOnly = {2,  4,  5,  9,  10, 11,
                                   12, 13, 14, 15, 19};  // ㄳ ㄵ ㄶ ㄺ..ㅀ ㅄ
  int nextInitial = 2, lastFinal = 1, lastMedial = 2;
  for (int k = 0; k < kJamoCount; ++k) {
    const int code = JamoTable[static_cast<std::size_t>(k)];
    const int initial = code >> 10 & 31, medial = code >> 5 & 31, final = code & 31;
    EXPECT_EQ(JohabFieldCheck(code), code) << "letter " << k;
    if (k < 30 && !finalOnly.contains(k)) {
      EXPECT_EQ(initial, nextInitial++) << "letter " << k;
      EXPECT_EQ(medial, 2) << "letter " << k;
      EXPECT_EQ(final, 1) << "letter " << k;
    } else if (k < 30) {
      EXPECT_EQ(initial, 1) << "letter " << k;
      EXPECT_EQ(medial, 2) << "letter " << k;
      EXPECT_GT(final, lastFinal) << "letter " << k;
      lastFinal = final;
    } else {
      EXPECT_EQ(initial, 1) << "letter " << k;
      EXPECT_GT(medial, lastMedial) << "letter " << k;
      EXPECT_EQ(final, 1) << "letter " << k;
      lastMedial = medial;
    }
  }
  EXPECT_EQ(nextInitial, 21);
}

TEST(HangulTables, TellingRows) {
  struct Row {
    int ks;
    int johab;
  };
  const Row rows[] = {{0xB0A1, 0x8861}, {0xB0A2, 0x8862}, {0xB0B0, 0x887B}, {0xB0FE, 0x89CB},
                      {0xB1A1, 0x89D1}, {0xC8FE, 0xD3B7}, {0xA4A1, 0x8841}, {0xA4A2, 0x8C41},
                      {0xA4A3, 0x8444}, {0xA4BF, 0x8461}, {0xA4D3, 0x87A1}};
  for (const auto& row : rows) {
    EXPECT_EQ(ConvertHangulCode(kToJohab, row.ks), row.johab) << std::hex << row.ks;
    EXPECT_EQ(ConvertHangulCode(kToKsx1001, row.johab), row.ks) << std::hex << row.johab;
  }
  EXPECT_EQ(SyllableTable[93], 0x89CB);
  EXPECT_EQ(SyllableTable[94], 0x89D1);
  EXPECT_EQ(SyllableTable[kSyllableCount - 1], 0xD3B7);
  EXPECT_EQ(JamoTable[30], 0x8461);
  EXPECT_EQ(JamoTable[kJamoCount - 1], 0x87A1);
}

// Every 16-bit code converts exactly when it is one of the 2401: the rest of row 4, the
// bytes around the syllable rows, Johab combinations that KS X 1001 lacks, all give 0.
TEST(ConvertHangulCode, EveryOtherCodeHasNoCounterpart) {
  std::set<int> ks, johab;
  for (int n = 0; n < kSyllableCount; ++n) {
    ks.insert(SyllableKsCode(n));
    johab.insert(SyllableTable[static_cast<std::size_t>(n)]);
  }
  for (int k = 0; k < kJamoCount; ++k) {
    ks.insert(JamoKsCode(k));
    johab.insert(JamoTable[static_cast<std::size_t>(k)]);
  }
  ASSERT_EQ(ks.size(), 2401u);
  ASSERT_EQ(johab.size(), 2401u);
  for (int code = 0; code <= 0xFFFF; ++code) {
    if (!ks.contains(code)) {
      EXPECT_EQ(ConvertHangulCode(kToJohab, code), 0) << std::hex << code;
    }
    if (!johab.contains(code)) {
      EXPECT_EQ(ConvertHangulCode(kToKsx1001, code), 0) << std::hex << code;
    }
  }
  for (int code : {-1, 0x1B0A1, 0x7FFFFFFF}) {
    EXPECT_EQ(ConvertHangulCode(kToJohab, code), 0) << code;
    EXPECT_EQ(ConvertHangulCode(kToKsx1001, code), 0) << code;
  }
  // Any direction other than 0 is Johab to KS X 1001.
  EXPECT_EQ(ConvertHangulCode(-1, 0x8861), 0xB0A1);
  EXPECT_EQ(ConvertHangulCode(7, 0x8841), 0xA4A1);
}

TEST(JohabFieldCheck, AcceptsOnlyValidFieldValues) {
  struct Case {
    int initial, medial, final;
    bool valid;
  };
  const Case cases[] = {
      {1, 2, 1, true},   {20, 29, 29, true}, {2, 3, 2, true},   {0, 2, 1, false},
      {21, 2, 1, false}, {31, 2, 1, false},  {1, 0, 1, false},  {1, 1, 1, false},
      {1, 8, 1, false},  {1, 9, 1, false},   {1, 10, 1, true},  {1, 16, 1, false},
      {1, 17, 1, false}, {1, 24, 1, false},  {1, 25, 1, false}, {1, 26, 1, true},
      {1, 30, 1, false}, {1, 31, 1, false},  {1, 2, 0, false},  {1, 2, 17, true},
      {1, 2, 18, false}, {1, 2, 19, true},   {1, 2, 30, false}, {1, 2, 31, false},
  };
  for (const auto& c : cases) {
    const int code = 0x8000 | c.initial << 10 | c.medial << 5 | c.final;
    EXPECT_EQ(JohabFieldCheck(code), c.valid ? code : 0)
        << c.initial << "/" << c.medial << "/" << c.final;
  }
  EXPECT_EQ(JohabFieldCheck(0), 0);
}

}  // namespace
}  // namespace zepra::hangul
