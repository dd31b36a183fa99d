// The masking rules over the generated corpus: no card number of the issued ranges in any of
// its writings, and no track, comes out in clear (0 leaks; between fixed fields of digits at
// most 1%), and the support fields that only look like them come out as they are (at most
// 1% of each kind changed). The figures of every kind are printed, so that a change of the
// rules shows what it moved.
#include "tests/trace/masking_corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "trace/card_masking.h"

namespace zepra::testing::masking {
namespace {

constexpr std::uint32_t kSeed = 20260105;
constexpr int kCardsPerKind = 400;
constexpr int kFieldsPerKind = 4000;
constexpr double kMostOverMasked = 0.01;

std::string Masked(const std::string& text, bool settlement) {
  return settlement ? trace::MaskSettlementMessage(text) : trace::MaskCardData(text);
}

struct Tally {
  int cases = 0;
  int failed = 0;  // leaked, or over-masked
  std::string example;
};

void Print(const char* title, const std::map<std::string, Tally>& tallies) {
  std::printf("%s\n", title);
  for (const auto& [kind, tally] : tallies) {
    std::printf("  %-62s %5d of %5d  %6.2f%%\n", kind.c_str(), tally.failed, tally.cases,
                100.0 * tally.failed / tally.cases);
  }
}

TEST(MaskingCorpus, NoCardNumberLeaksAndSupportFieldsStayReadable) {
  std::map<std::string, Tally> leaks;
  for (const CardCase& c : CardCases(kSeed, kCardsPerKind)) {
    const std::string masked = Masked(c.text, c.settlement);
    ASSERT_EQ(masked.size(), c.text.size()) << c.kind;
    bool leaked = false;
    for (const Span& span : c.hidden) {
      for (std::size_t i = span.from; i < span.to; ++i)
        leaked = leaked || masked[i] == c.text[i];
    }
    Tally& tally = leaks[c.kind];
    ++tally.cases;
    if (leaked) {
      ++tally.failed;
      if (tally.example.empty()) tally.example = c.text + "  ->  " + masked;
    }
  }
  std::map<std::string, Tally> overMasked;
  for (const SupportCase& c : SupportCases(kSeed, kFieldsPerKind)) {
    const std::string masked = Masked(c.text, c.settlement);
    Tally& tally = overMasked[c.kind];
    ++tally.cases;
    if (masked.compare(c.field.from, c.field.to - c.field.from, c.text, c.field.from,
                       c.field.to - c.field.from) != 0) {
      ++tally.failed;
      if (tally.example.empty())
        tally.example = c.text.substr(c.field.from, c.field.to - c.field.from);
    }
  }
  Print("card numbers and tracks left readable (leaks):", leaks);
  Print("support fields changed (over-masking):", overMasked);
  for (const auto& [kind, tally] : leaks) {
    // Between fixed fields, a number that ends in "00" runs into the zeros of the field
    // after it, as the amounts of support data do: one in a hundred stays readable there.
    const bool betweenFields = kind.rfind("between fixed fields", 0) == 0;
    EXPECT_LE(tally.failed, betweenFields ? kMostOverMasked * tally.cases : 0)
        << kind << ", e.g. " << tally.example;
  }
  for (const auto& [kind, tally] : overMasked) {
    EXPECT_LE(tally.failed, kMostOverMasked * tally.cases)
        << kind << ", e.g. " << tally.example;
  }
}

}  // namespace
}  // namespace zepra::testing::masking
