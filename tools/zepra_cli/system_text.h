// Texts between the command line, the console and the library: UTF-8 inside the command on
// every system; on Windows the arguments come as UTF-16 and file paths go to the library in
// the system's code page. Carried out in system_text_posix.cpp and system_text_win32.cpp
// (the UTF-16 helpers of the Windows side are in system_text_win32.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zepra::tools::cli {

// The arguments after the program name, in UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Lets the console show UTF-8 (Windows); nothing elsewhere.
void PrepareConsole();

// A path typed in UTF-8 as the library opens it.
std::string LibraryPath(const std::string& utf8Path);

// The size of the file at `utf8Path`, or -1 when there is none.
long long FileSize(const std::string& utf8Path);

// Whether `out` is a terminal (progress bars are drawn only there).
bool IsTerminal(std::FILE* out);

}  // namespace zepra::tools::cli
