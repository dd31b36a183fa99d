// Settlement file paths on Windows: the application's bytes in its ANSI code page (949 for
// a Korean POS) reach the wide file API, and paths past MAX_PATH open. CTest runs this with
// LANG=ko_KR.UTF-8, which gives the process under Wine the code page 949.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/win32_backend.h"

namespace zepra::platform {
namespace {

// A fresh directory of this test, removed with everything in it afterwards.
class WidePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    root_ = std::wstring(temp) + L"zepra-wide-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(root_.c_str(), nullptr)) << ::GetLastError();
  }
  void TearDown() override { RemoveTree(L"\\\\?\\" + root_); }

  static void RemoveTree(const std::wstring& directory) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = directory + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          ::DeleteFileW(path.c_str());
        }
      } while (::FindNextFileW(search, &entry));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(directory.c_str());
  }

  // The path in the ANSI code page, as the application passes it.
  static std::string Ansi(const std::wstring& path) {
    const int bytes =
        ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, text.data(), bytes, nullptr, nullptr);
    text.resize(bytes - 1);
    return text;
  }

  // Appends `data` through the backend, then reads the whole file back through it.
  static std::string AppendAndReadBack(const std::string& path, const std::string& data) {
    FileApi& files = win32::Win32Files();
    const FileHandle appending = files.OpenForAppending(path.c_str());
    if (appending == kNoFile) return "<open for appending failed>";
    int written = 0;
    const bool appended =
        files.Append(appending, data.data(), static_cast<int>(data.size()), &written);
    files.Close(appending);
    if (!appended) return "<append failed>";
    const FileHandle reading = files.OpenForReading(path.c_str());
    if (reading == kNoFile) return "<open for reading failed>";
    char buffer[64] = {};
    const int got = files.ReadAt(reading, 0, buffer, sizeof buffer);
    files.Close(reading);
    return got < 0 ? "<read failed>" : std::string(buffer, got);
  }

  static bool ExistsAsWide(const std::wstring& path) {
    return ::GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::wstring root_;
};

TEST_F(WidePaths, KoreanNameInCodePage949ReachesTheFileSystemAsHangul) {
  ASSERT_EQ(::GetACP(), 949u) << "run with LANG=ko_KR.UTF-8 under Wine";
  const std::wstring wide = root_ + L"\\\uC815\uC0B0\uD30C\uC77C.dat";  // 정산파일.dat
  const std::string path = Ansi(wide);
  ASSERT_EQ(path.substr(path.size() - 12), "\xC1\xA4\xBB\xEA\xC6\xC4\xC0\xCF.dat");
  EXPECT_EQ(AppendAndReadBack(path, "FT01 record"), "FT01 record");
  EXPECT_TRUE(ExistsAsWide(wide)) << "the file is not under its Hangul name";
}

TEST_F(WidePaths, PathsOfMoreThanMaxPathCharactersOpen) {
  // Nine directories of 30 characters and a file name: about 330 characters in all.
  std::wstring directory = root_;
  for (int level = 0; level < 9; ++level) {
    directory += L"\\settlement-archive-level-" + std::to_wstring(level) + L"-abc";
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + directory).c_str(), nullptr))
        << ::GetLastError();
  }
  const std::wstring file = directory + L"\\received-settlement-file.dat";
  ASSERT_GT(file.size(), 300u);

  struct Case {
    const char* spelling;
    std::string path;
  };
  std::string forward = Ansi(file);
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  const Case cases[] = {
      {"backslashes", Ansi(file)},
      {"forward slashes", forward},
      {"with a .. step",
       Ansi(directory + L"\\..\\" + directory.substr(directory.find_last_of(L'\\') + 1) +
            L"\\received-settlement-file.dat")},
  };
  std::string expected;
  for (const Case& c : cases) {
    expected += c.spelling;
    EXPECT_EQ(AppendAndReadBack(c.path, c.spelling), expected) << c.spelling;
  }
  EXPECT_TRUE(ExistsAsWide(file));
}

}  // namespace
}  // namespace zepra::platform
