// Reads the version resource of the built ZEPRA.dll the way Explorer and installers do,
// with GetFileVersionInfo, and checks it against the project version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// ZEPRA.dll beside this test executable.
std::string LibraryPath() {
  char path[MAX_PATH] = {};
  // A null module handle asks for the path of the running executable, not of a DLL.
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, length);
  // The +1 keeps the separator. With no separator, npos + 1 wraps to 0 and the prefix is empty.
  return text.substr(0, text.find_last_of("\\/") + 1) + ZEPRA_LIBRARY_FILE;
}

// SetUp loads the whole version block into data_, and the tests query it there. VerQueryValue
// returns pointers into that buffer, so data_ must not be resized while one is in use.
class VersionResource : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = LibraryPath();
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeA(file.c_str(), &ignored);
    ASSERT_GT(size, 0u) << file << ": no version resource, error " << ::GetLastError();
    data_.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoA(file.c_str(), 0, size, data_.data()));
  }

  std::string Text(const char* name) {
    // The block name is hexadecimal: language 0409, then code page 04E4, which is 1252. It has to
    // match the pair that the translation test checks.
    std::string query = std::string("\\StringFileInfo\\040904E4\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(data_.data(), query.c_str(), reinterpret_cast<void**>(&value),
                          &length) ||
        value == nullptr) {
      // A marker makes a missing text fail its comparison visibly, and no string is built from a
      // null pointer.
      return "<missing>";
    }
    return std::string(value);
  }

  std::vector<char> data_;
};

TEST_F(VersionResource, FixedInfoCarriesTheProjectVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(data_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first, so version 2.5 would give 0x00020005.
  const DWORD high = MAKELONG(ZEPRA_VERSION_MINOR, ZEPRA_VERSION_MAJOR);
  // The patch number fills the high word and the fourth part is 0, which agrees with the ".0" that
  // FileVersion ends in.
  const DWORD low = MAKELONG(0, ZEPRA_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileFlags & VS_FF_DEBUG, 0u);
}

TEST_F(VersionResource, TextsNameTheProductItsMakerAndItsVersion) {
  EXPECT_EQ(Text("CompanyName"), "ZEPRA");
  EXPECT_EQ(Text("LegalCopyright"), "Copyright (C) ZEPRA. All rights reserved.");
  EXPECT_EQ(Text("ProductName"), "ZEPRA");
  EXPECT_EQ(Text("FileDescription"), "ZEPRA card-payment communication library");
  EXPECT_EQ(Text("FileVersion"), std::string(ZEPRA_VERSION) + ".0");
  EXPECT_EQ(Text("ProductVersion"), ZEPRA_VERSION);
  EXPECT_EQ(Text("OriginalFilename"), "ZEPRA.dll");
}

TEST_F(VersionResource, TranslationIsUsEnglishAnsi) {
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  // One translation entry is two 16-bit words, the language and then the code page, so fewer than
  // 4 bytes would make translation[1] unreadable.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);
}

}  // namespace
