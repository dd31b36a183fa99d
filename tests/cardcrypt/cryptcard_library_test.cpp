// cryptCard called through the built library (ZEPRA.dll under Wine, libzepra.so natively).
#include <gtest/gtest.h>

#include <string>

#include "cardcrypt/track_scrambler.h"
#include "tests/support/loaded_library.h"
#include "zepra.h"

namespace {

using CryptCardFunction = int ZEPRA_CALL(int, int, const char*, char*);

// Scrambles 40 characters with first argument 1, restores them with 2, and compares the export's
// result with that of CryptCard linked into the test.
TEST(CryptCardExport, RoundTripThroughTheLoadedLibrary) {
  zepra::testing::LoadedLibrary library;
  ASSERT_TRUE(library.loaded()) << zepra::testing::LoadedLibrary::file();
  // A missing export gives null here, and the assertion below stops the test before the pointer is
  // called.
  auto* cryptCard = library.Get<CryptCardFunction>("cryptCard");
  ASSERT_NE(cryptCard, nullptr);

  const std::string clear = "4000123456789012345=3012 1234567890 ABCD";
  ASSERT_EQ(clear.size(), 40u);
  std::string scrambled(40, 'x');
  ASSERT_EQ(cryptCard(1, 42, clear.data(), scrambled.data()), 0);
  std::string expected(40, 'x');
  ASSERT_EQ(zepra::cardcrypt::CryptCard(1, 42, clear.data(), expected.data()), 0);
  EXPECT_EQ(scrambled, expected) << "the library and the tests see the same key table";
  EXPECT_NE(scrambled.substr(0, 16), clear.substr(0, 16));

  // The clear text holds no 'x', so a position that the call left unwritten would fail the
  // comparison.
  std::string restored(40, 'x');
  ASSERT_EQ(cryptCard(2, 42, scrambled.data(), restored.data()), 0);
  EXPECT_EQ(restored, clear);

  // A second argument of 100 is refused with -2, and the output must keep its filling.
  std::string untouched(40, 'x');
  EXPECT_EQ(cryptCard(1, 100, clear.data(), untouched.data()), -2);
  EXPECT_EQ(untouched, std::string(40, 'x'));
}

}  // namespace
