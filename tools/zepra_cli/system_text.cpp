// UTF-8 arguments, console and paths on Windows and Linux.
#include "tools/zepra_cli/system_text.h"

#if defined(_WIN32)
#include <windows.h>
// shellapi.h builds on windows.h.
#include <shellapi.h>
#endif

#include <cstdio>
#include <filesystem>

namespace zepra::tools::cli {
namespace {

#if defined(_WIN32)
std::string Narrow(const wchar_t* text, UINT codePage) {
  const int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

#endif

}  // namespace

#if defined(_WIN32)
std::wstring WideFromUtf8(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}

std::string Utf8FromWide(const wchar_t* wide) { return Narrow(wide, CP_UTF8); }
#endif

std::vector<std::string> CommandArguments(int argc, char** argv) {
#if defined(_WIN32)
  int count = 0;
  // On Windows argv comes in the ANSI code page, which cannot hold every character, so the wide
  // command line is split again.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program name, as the argv path below does.
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i], CP_UTF8));
    // The array and its strings are one block, freed here after the arguments have been copied.
    LocalFree(wide);
    return arguments;
  }
#endif
  // Also the fallback on Windows when the split returned null. Needs argc of at least 1.
  return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareConsole() {
#if defined(_WIN32)
  SetConsoleOutputCP(CP_UTF8);
#endif
}

std::string LibraryPath(const std::string& utf8Path) {
#if defined(_WIN32)
  return Narrow(WideFromUtf8(utf8Path).c_str(), CP_ACP);
#else
  return utf8Path;
#endif
}

long long FileSize(const std::string& utf8Path) {
  std::error_code error;
#if defined(_WIN32)
  const auto size =
      std::filesystem::file_size(std::filesystem::path(WideFromUtf8(utf8Path)), error);
#else
  const auto size = std::filesystem::file_size(std::filesystem::path(utf8Path), error);
#endif
  return error ? -1 : static_cast<long long>(size);
}

}  // namespace zepra::tools::cli
