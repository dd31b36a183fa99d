// Loads the built library as an application does: every export by name (and on Windows
// by ordinal), and the check codes called through plain (stdcall) function pointers.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/loaded_library.h"
#include "zepra.h"

namespace {

using zepra::testing::LoadedLibrary;

// Tests the built library through what it exports. One test looks up each row of the included list
// and, on Windows, requires its ordinal and its name to give the same address; the other calls
// three check-code functions through pointers. Both assert that their own LoadedLibrary has loaded
// before they look anything up.
struct ExportRow {
  const char* name;
  int ordinal;
};

constexpr ExportRow kExports[] = {
#include "export_rows.inc"
};

TEST(LibraryLoad, EveryExportResolvesByNameAndOrdinal) {
  LoadedLibrary library;
  ASSERT_TRUE(library.loaded()) << ZEPRA_LIBRARY_FILE;
  // An empty list would pass the loop without checking anything.
  ASSERT_GT(std::size(kExports), 0u);
  for (const auto& row : kExports) {
    void* byName = library.ByName(row.name);
    EXPECT_NE(byName, nullptr) << row.name;
#if defined(_WIN32)
    EXPECT_EQ(library.ByOrdinal(row.ordinal), byName) << row.name << " @" << row.ordinal;
#endif
  }
#if defined(_WIN32)
  EXPECT_EQ(library.ByOrdinal(1), nullptr) << "no function has ordinal 1";
#endif
}

TEST(LibraryLoad, CheckCodesThroughFunctionPointers) {
  LoadedLibrary library;
  ASSERT_TRUE(library.loaded());
  using MakeCrc = int ZEPRA_CALL(unsigned char*, unsigned char*, char*, int);
  using CheckCrc =
      int ZEPRA_CALL(const unsigned char*, const unsigned char*, const unsigned char*, int);
  using CheckLrc = int ZEPRA_CALL(const char*, int, char*);
  auto* makeCrc = library.Get<MakeCrc>("make_CRC");
  auto* checkCrc = library.Get<CheckCrc>("Check_CRC");
  auto* checkLrc = library.Get<CheckLrc>("Check_LRC");
  ASSERT_TRUE(makeCrc && checkCrc && checkLrc);

  char text[] = "313233343536373839";
  unsigned char high = 0, low = 0;
  EXPECT_EQ(makeCrc(&high, &low, text, 9), 0);
  EXPECT_EQ(high, 0x31);
  EXPECT_EQ(low, 0xC3);
  EXPECT_EQ(std::string(text, 9), "123456789");
  EXPECT_EQ(checkCrc(&high, &low, reinterpret_cast<unsigned char*>(text), 9), 0);
  EXPECT_EQ(checkCrc(&low, &high, reinterpret_cast<unsigned char*>(text), 9), -1);

  const char message[] = {0x02, 0x31, 0x32, 0x33, 0x03, 0x00};
  char output[2] = {'x', 'x'};
  EXPECT_EQ(checkLrc(message, 5, output), 1);
  EXPECT_EQ(output[0], 0x33);
  EXPECT_EQ(output[1], 0);
}

}  // namespace
