// UTF-8 arguments, console and paths on Windows: UTF-16 from the system, the ANSI code page
// for the paths handed to the library.
#include <windows.h>
// shellapi.h and io.h build on windows.h.
#include <io.h>
#include <shellapi.h>

#include <filesystem>

#include "tools/zepra_cli/system_text.h"
#include "tools/zepra_cli/system_text_win32.h"

namespace zepra::tools::cli {
namespace {

std::string Narrow(const wchar_t* text, UINT codePage) {
  const int size = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating zero
  return out;
}

}  // namespace

std::wstring WideFromUtf8(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}

std::string Utf8FromWide(const wchar_t* wide) { return Narrow(wide, CP_UTF8); }

std::vector<std::string> CommandArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i], CP_UTF8));
  LocalFree(wide);
  return arguments;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

std::string LibraryPath(const std::string& utf8Path) {
  return Narrow(WideFromUtf8(utf8Path).c_str(), CP_ACP);
}

long long FileSize(const std::string& utf8Path) {
  std::error_code error;
  const auto size =
      std::filesystem::file_size(std::filesystem::path(WideFromUtf8(utf8Path)), error);
  return error ? -1 : static_cast<long long>(size);
}

bool IsTerminal(std::FILE* out) { return _isatty(_fileno(out)) != 0; }

}  // namespace zepra::tools::cli
